#!/usr/bin/env bash
# End to end with the account setup window: kexctl opens it through the
# library, as any program would, while a server runs; xdotool works it on a
# private X server like a person, finding the controls through the state file
# the window writes (KEX_DIALOG_STATE_FILE).
#   1. A new account with a weak password is refused with the strength text;
#      with a strong one it is added, gets Replay cameras 1-4, and OK stores
#      exactly those bits. Another process logs in while the window is open.
#   2. Cancel after edits stores nothing.
#   3. The Valid Group List alone: a new group with one DVR.
# Usage: setup_e2e_test.sh KEXCTL GATEKEEP
set -euo pipefail
KEXCTL=$1
GATEKEEP=$2
# The private X server of the window tests (start_display, stop_display).
DRIVER_SCREEN=1280x1024x24
source "$(dirname "$0")/../../gatekeep/app/testing/console_driver.sh"
source "$(dirname "$0")/testing/dialog_driver.sh"

export KEX_ROOT=$(mktemp -d)
export XDG_RUNTIME_DIR=$KEX_ROOT/xdg
export KEX_DIALOG_STATE_FILE=$KEX_ROOT/dialog.json
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset KEX_DIALOGS QT_QPA_PLATFORM WAYLAND_DISPLAY
SERVER=
cleanup() {
  [[ -n "$SERVER" ]] && kill "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  stop_display
  rm -rf "$KEX_ROOT"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -f "$KEX_DIALOG_STATE_FILE" ]] && echo "window state: $(cat "$KEX_DIALOG_STATE_FILE")" >&2
  exit 1
}

start_display

click_tab() {
  local xy
  xy=$(st "next('%d %d' % (t['x'], t['y']) for t in s['tabs'] if t['text'] == '$1')")
  [[ -n "$xy" ]] || fail "no tab $1"
  click_at $xy
  until_st 5 "any(t['current'] for t in s['tabs'] if t['text'] == '$1')" "tab $1 did not open"
}
click_row() {
  local xy
  xy=$(st "next('%d %d' % (r['x'], r['y']) for r in s['tree'] if r['text'] == '$1')")
  [[ -n "$xy" ]] || fail "no tree row $1"
  click_at $xy
}
printf 'Sup3r-pw\n' | "$KEXCTL" init --id admin --password - >/dev/null
printf '[WatchDog]\nAutoRestart=0\n' > "$KEX_ROOT/Gatekeep.ini"
"$GATEKEEP" --headless --no-autorun 2>>"$KEX_ROOT/server.log" &
SERVER=$!
for _ in $(seq 100); do "$KEXCTL" server status >/dev/null 2>&1 && break; sleep 0.1; done
"$KEXCTL" server status >/dev/null 2>&1 || { cat "$KEX_ROOT/server.log" >&2; fail "the server did not come up"; }
# The server keeps the DVR list in step with its clients.
"$KEXCTL" server client add D1 >/dev/null
"$KEXCTL" server client add D2 >/dev/null
[[ "$("$KEXCTL" dvr list --json | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')" == 2 ]] ||
  fail "the DVR list does not hold the server's two clients: $("$KEXCTL" dvr list --json)"

# 1. A new account, Replay cameras 1-4, OK.
rm -f "$KEX_DIALOG_STATE_FILE"
"$KEXCTL" dialog setup > "$KEX_ROOT/setup.json" &
PID=$!
on_top passwordSetup
# Another process logs in meanwhile: the open window holds no lock.
start=$(date +%s%N)
printf 'Sup3r-pw\n' | timeout 10 "$KEXCTL" login admin - > "$KEX_ROOT/login.json" ||
  fail "a login of another process failed while the window was open"
ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "another process logged in after $ms ms while the window was open"
[[ $ms -lt 5000 ]] || fail "the login took $ms ms"

click_row User  # a new account of the User group is a User
until_st 5 "any(r['selected'] and r['text'] == 'User' for r in s['tree'])" "the User group is not selected"
click new
on_top newAccount
fill newId op1
fill newPassword abc
fill newConfirm abc
click ok
until_st 10 "'Password need contains' in s['widgets']['qt_msgbox_label']['text']" "a weak password was not refused"
xdotool key Return
on_top newAccount
fill newPassword Op1-secret!
fill newConfirm Op1-secret!
click ok
on_top passwordSetup
until_st 10 "s['widgets']['id']['text'] == 'op1'" "the new account is not shown"
click_tab Replay
click cameraNone
for b in 1 2 3 4; do click "camera$b"; done
until_st 5 "all(s['widgets']['camera%d' % b]['checked'] for b in range(1, 5))" "cameras 1-4 are not ticked"
click ok
wait "$PID" || fail "kexctl dialog setup exited $?: $(cat "$KEX_ROOT/setup.json")"
grep -q '"result":1,"window":"ok"' "$KEX_ROOT/setup.json" || fail "setup: $(cat "$KEX_ROOT/setup.json")"
printf 'Op1-secret!\n' | "$KEXCTL" privilege op1 - --app 3 --json > "$KEX_ROOT/op1.json" ||
  fail "op1 cannot log in: $(cat "$KEX_ROOT/op1.json")"
grep -q '"camera_mask":15[,}]' "$KEX_ROOT/op1.json" || fail "op1's Replay cameras: $(cat "$KEX_ROOT/op1.json")"

# 2. Cancel after edits: the stored accounts stay as they were.
before=$("$KEXCTL" account list --json)
rm -f "$KEX_DIALOG_STATE_FILE"
"$KEXCTL" dialog setup > "$KEX_ROOT/cancel.json" &
PID=$!
on_top passwordSetup
click_row op1
until_st 10 "s['widgets']['id']['text'] == 'op1'" "op1 is not shown"
fill id renamed
click disabled
click cancel
set +e
wait "$PID"
rc=$?
set -e
[[ $rc -eq 1 ]] || fail "Cancel: kexctl exited $rc"
grep -q '"result":2,"window":"cancel"' "$KEX_ROOT/cancel.json" || fail "cancel: $(cat "$KEX_ROOT/cancel.json")"
[[ "$("$KEXCTL" account list --json)" == "$before" ]] || fail "Cancel changed the accounts"

# 3. The Valid Group List alone: a new group "Lobby" with every DVR.
rm -f "$KEX_DIALOG_STATE_FILE"
"$KEXCTL" dialog dvr-groups > "$KEX_ROOT/groups.json" &
PID=$!
on_top validGroupList
click newGroupButton
on_top dvrGroupDialog
fill name Lobby
click selectAll
click ok
on_top validGroupList
until_st 10 "any(r['text'] == 'Lobby' for r in s['tree'])" "the new group is not in the tree"
click ok
wait "$PID" || fail "kexctl dialog dvr-groups exited $?: $(cat "$KEX_ROOT/groups.json")"
"$KEXCTL" group list --json | python3 -c '
import json, sys
groups = json.load(sys.stdin)["groups"]
assert [(g["name"], len(g["members"])) for g in groups] == [("Lobby", 2)], groups
' || fail "the group was not stored: $("$KEXCTL" group list --json)"
echo "ok"
