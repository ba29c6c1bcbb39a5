#!/usr/bin/env bash
# The console window end to end: the real `gatekeep` on a private X server,
# driven with xdotool as a person would. The program writes what its window
# shows to KEX_CONSOLE_STATE_FILE (controls' screen positions, tree rows and
# their images, online rows, the open modal window), which the test reads to
# find what to click and to check what it sees.
#   1. a first start is logged in (no administrator password); the password is
#      set through Escape's menu; Exit ends the program cleanly;
#   2. the next start is locked until the administrator logs in (a wrong
#      password leaves it locked);
#   3. Add Area opens the rename editor; a duplicate name restarts it;
#   4. a gatekeep-client login shows the online row and the online picture
#      within 5 s and the count in the status line at the next tick of the
#      5-second count timer, and its logout takes them away;
#   5. a `kexctl server client add` sent while Server Setup is open waits for
#      the dialog to close, then is applied;
#   6. the account library's Password Setup window opens modal over the
#      console: Cancel logs no event, OK logs the account setup event once;
#   7. SIGTERM ends it with 0, even while the login dialog is open.
# Usage: console_window_e2e_test.sh GATEKEEP KEXCTL GATEKEEP_CLIENT
set -euo pipefail
GATEKEEP=$1
KEXCTL=$2
CLIENT=$3
source "$(dirname "$0")/testing/console_driver.sh"

export KEX_ROOT=$(mktemp -d)
export XDG_RUNTIME_DIR=$KEX_ROOT/xdg
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export KEX_CONSOLE_STATE_FILE=$KEX_ROOT/window.json
export KEX_DIALOG_STATE_FILE=$KEX_ROOT/dialog.json
unset QT_QPA_PLATFORM WAYLAND_DISPLAY KEX_DIALOGS
SERVER=
HELD=
cleanup() {
  [[ -n "$HELD" ]] && kill "$HELD" 2>/dev/null
  [[ -n "$SERVER" ]] && kill -TERM "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  stop_display
  rm -rf "$KEX_ROOT"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -f "$KEX_CONSOLE_STATE_FILE" ]] && { echo "window state:" >&2; cat "$KEX_CONSOLE_STATE_FILE" >&2; }
  [[ -f "$KEX_ROOT/server.log" ]] && { echo "server output:" >&2; cat "$KEX_ROOT/server.log" >&2; }
  [[ -f "$KEX_ROOT/client.json" ]] && { echo "client output:" >&2; cat "$KEX_ROOT/client.json" >&2; }
  exit 1
}

start_display

prepare_root

exit_gatekeep() {
  admin_menu x  # E&xit
  local code=0
  wait "$SERVER" || code=$?
  SERVER=
  [[ $code -eq 0 ]] || fail "gatekeep ended with $code"
}

# 1. No administrator password: the console starts logged in and listening.
start_console
until_st 10 "s['title'] == 'Authentication Server -- Online'" "the service did not start"
[[ "$(buttons)" == "1100111111" ]] || fail "buttons after start: $(buttons)"
admin_menu Down Down Return  # Logout, Change Password
focus_window "^Change Administrator Password$"
until_st 5 "s['modal'] == 'Change Administrator Password'" "no password dialog"
type_text "Adm1n-pw"; xdotool key Tab
type_text "Adm1n-pw"; xdotool key Return
until_st 5 "s['modal'] == ''" "the password dialog stayed open"
exit_gatekeep

# 2. Locked until the administrator logs in.
start_console
until_st 10 "s['modal'] == 'Login as Administrator'" "no administrator login at start"
[[ "$(buttons)" == "0000000001" ]] || fail "locked buttons: $(buttons)"
[[ -z "$(st "s['tree_enabled']")" ]] || fail "the tree is usable while locked"
focus_window "^Login as Administrator$"
type_text "wrong"; xdotool key Return
focus_window "^Authentication Server$"  # "Wrong Password!"
xdotool key Return
until_st 5 "s['modal'] == ''" "the refusal did not close"
[[ "$(buttons)" == "0000000001" ]] || fail "a wrong password unlocked: $(buttons)"
admin_menu Down Return  # the locked menu: Login as Administrator
focus_window "^Login as Administrator$"
type_text "ADM1N-PW"; xdotool key Return  # letter case does not count
until_st 5 "s['modal'] == '' and s['buttons']['setup']['enabled']" "the login did not unlock the window"
[[ "$(buttons)" == "1100111111" ]] || fail "buttons after the login: $(buttons)"
[[ -n "$(st "s['tree_enabled'] and s['tree'][0]['selected']")" ]] || fail "the DVR root is not selected"

# 3. Add Area opens the rename editor; a duplicate name restarts it.
click_button add_area
until_st 5 "s['rename_editor'].get('text') == 'Area'" "Add Area opened no rename editor"
xdotool key ctrl+a; type_text "North Gate"; xdotool key Return
until_st 5 "any(r['name'] == 'North Gate' and r['image'] == 'area' for r in s['tree'])" "the area was not renamed"
until_st 5 "not s['rename_editor']" "the editor stayed open"
click_button add_area
until_st 5 "s['rename_editor'].get('text') == 'Area'" "the second Add Area opened no editor"
xdotool key ctrl+a; type_text "north gate"; xdotool key Return
focus_window "^Authentication Server$"  # "already exists"
until_st 5 "s['modal'] == 'Authentication Server'" "a duplicate name was taken without a word"
xdotool key Return
until_st 5 "s['modal'] == '' and s['rename_editor'].get('text') == 'Area'" "the edit did not start again"
xdotool key ctrl+a; type_text "South Gate"; xdotool key Return
until_st 5 "any(r['name'] == 'South Gate' for r in s['tree']) and not s['rename_editor']" "the second area"

# 4. A client's login shows within 5 s; its logout takes it away.
"$KEXCTL" server client add cam-1 >/dev/null || fail "client add cam-1"
until_st 5 "any(r['name'] == 'cam-1' and r['image'] == 'offline' for r in s['tree'])" "cam-1 is not in the tree"
"$CLIENT" --host 127.0.0.1 --port "$PORT" --auth-id gatekeep --auth-password Gk-pw --name cam-1 \
  hold --seconds 60 >"$KEX_ROOT/client.json" 2>&1 &
HELD=$!
until_st 5 "s['online'] == [{'name': 'cam-1', 'ip': '127.0.0.1'}] and
            any(r['name'] == 'cam-1' and r['image'] == 'online' for r in s['tree'])" "the login did not show"
# The count follows the console's 5-second client-count timer.
until_st 6 "s['status'] == 'Status: [ Client: 1 / 1 ]'" "the status line did not count the login"
kill "$HELD"; wait "$HELD" 2>/dev/null || true
HELD=
until_st 10 "s['online'] == [] and s['status'] == 'Status: [ Client: 0 / 1 ]' and
             any(r['name'] == 'cam-1' and r['image'] == 'offline' for r in s['tree'])" "the logout did not show"

# 5. A control request waits while Server Setup is open.
focus_main
click_button setup
focus_window "^Server Setup$"
until_st 5 "s['modal'] == 'Server Setup'" "Server Setup did not open"
"$KEXCTL" server client add cam-2 >"$KEX_ROOT/add.json" 2>&1 &
ADD=$!
sleep 2
kill -0 "$ADD" 2>/dev/null || fail "the request did not wait for the dialog: $(cat "$KEX_ROOT/add.json")"
[[ "$(st "s['modal']")" == "Server Setup" ]] || fail "the dialog did not stay open"
[[ -z "$(st "any(r['name'] == 'cam-2' for r in s['tree'])")" ]] || fail "cam-2 was added under the dialog"
focus_window "^Server Setup$"
xdotool key Escape
wait "$ADD" || fail "client add cam-2 exited $?: $(cat "$KEX_ROOT/add.json")"
grep -q '"result":"done"' "$KEX_ROOT/add.json" || fail "client add cam-2: $(cat "$KEX_ROOT/add.json")"
until_st 5 "any(r['name'] == 'cam-2' for r in s['tree']) and s['modal'] == ''" "cam-2 did not show"

# 6. The account library's Password Setup window over the console: Cancel logs
# nothing, OK logs "Change System Setting (Account Setup)".
account_events() {
  python3 - "$KEX_ROOT" <<'EOF'
import glob, sqlite3, sys
n = 0
for f in glob.glob(sys.argv[1] + "/**/Ledgerview*.mdb", recursive=True):
    db = sqlite3.connect(f)
    for (table,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'"):
        for row in db.execute('SELECT * FROM "%s"' % table):
            n += sum(1 for v in row if isinstance(v, str) and "(Account Setup)" in v)
print(n)
EOF
}
dialog_button() {  # dialog_button NAME: clicks a button of the library's window on top
  local xy
  xy=$(python3 -c "
import json
w = json.load(open('$KEX_DIALOG_STATE_FILE'))['widgets']['$1']
print(w['x'] + w['w'] // 2, w['y'] + w['h'] // 2)") || fail "no button $1 in the account window"
  click_at $xy
}
account_setup() {  # account_setup ok|cancel
  rm -f "$KEX_DIALOG_STATE_FILE"
  focus_main
  click_button account
  until_st 5 "s['popup']" "the account button opened no menu"
  xdotool key Down Down Return  # AD Setup, Password Setup
  for _ in $(seq 200); do grep -q '"name":"passwordSetup"' "$KEX_DIALOG_STATE_FILE" 2>/dev/null && break; sleep 0.1; done
  grep -q '"name":"passwordSetup"' "$KEX_DIALOG_STATE_FILE" 2>/dev/null || fail "Password Setup did not open"
  [[ "$(st "s['modal']")" == "Password Setup" ]] || fail "Password Setup is not modal over the console"
  focus_window "^Password Setup$"
  # The window may still be placed over the console when it first writes its
  # state: a click that missed is tried again with the newer position.
  local try
  for try in 1 2 3; do
    sleep 0.5
    dialog_button "$1"
    for _ in $(seq 30); do [[ -z "$(st "s['modal']")" ]] && return 0; sleep 0.1; done
  done
  fail "Password Setup stayed open"
}
before=$(account_events)
account_setup cancel
[[ "$(account_events)" == "$before" ]] || fail "Cancel logged an account setup event"
account_setup ok
[[ "$(account_events)" == "$((before + 1))" ]] || fail "OK did not log the account setup event once"

exit_gatekeep

# 7. SIGTERM ends the program cleanly, even while a dialog is open.
start_console
until_st 10 "s['modal'] == 'Login as Administrator'" "no administrator login at start"
kill -TERM "$SERVER"
code=0
timeout 20 tail --pid="$SERVER" -f /dev/null || fail "gatekeep did not end on SIGTERM"
wait "$SERVER" || code=$?
SERVER=
[[ $code -eq 0 ]] || fail "gatekeep ended with $code on SIGTERM"
[[ ! -e "$KEX_ROOT/ErrorLog" ]] || { cat "$KEX_ROOT"/ErrorLog/* >&2; fail "a crash was logged"; }
echo "ok"
