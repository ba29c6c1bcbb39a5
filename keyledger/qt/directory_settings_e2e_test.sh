#!/usr/bin/env bash
# End to end with the directory settings dialog: kexctl opens it through the
# library; xdotool fills it in on a private X server like a person, against a
# test directory on a slapd of its own (kex-slapd-fixture):
#   1. the server and service account typed, "List groups" lists the
#      directory's groups, Operators mapped to User, directory mode on, OK:
#      the settings are stored (the password sealed, never shown back), and a
#      new process in directory mode imports the operators;
#   2. Cancel after edits stores nothing.
# Usage: directory_settings_e2e_test.sh SLAPD_FIXTURE KEXCTL
# Exit 77 (skipped) when slapd is not installed, unless CI is set.
set -euo pipefail
FIXTURE=$1
KEXCTL=$2
DRIVER_SCREEN=1280x1024x24
source "$(dirname "$0")/../../gatekeep/app/testing/console_driver.sh"
source "$(dirname "$0")/testing/dialog_driver.sh"
source "$(dirname "$0")/../directory/testing/slapd_fixture.sh"

WORK=$(mktemp -d)
export KEX_ROOT=$WORK/root
export XDG_RUNTIME_DIR=$WORK/xdg
export KEX_DIALOG_STATE_FILE=$WORK/dialog.json
mkdir "$KEX_ROOT"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset KEX_DIALOGS QT_QPA_PLATFORM WAYLAND_DISPLAY
cleanup() {
  stop_slapd_fixture
  stop_display
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -f "$KEX_DIALOG_STATE_FILE" ]] && echo "window state: $(cat "$KEX_DIALOG_STATE_FILE")" >&2
  exit 1
}

start_slapd_fixture "$FIXTURE" 12 "$WORK"
field() { fixture_field "$1"; }

start_display

printf 'Sup3r-pw\n' | "$KEXCTL" init --id admin --password - >/dev/null

# 1. Filled in, groups listed, Operators mapped to User, directory mode, OK.
rm -f "$KEX_DIALOG_STATE_FILE"
"$KEXCTL" dialog directory > "$WORK/dialog.out" &
PID=$!
on_top directorySettings
fill server 127.0.0.1
fill port "$(field .ldap_port)"
fill caFile "$(field .ca)"
fill user "$(field .service_dn)"
fill password "$(field .service_password)"
fill usersBase "$(field .users_base)"
fill groupsBase "$(field .groups_base)"
click listGroups
until_st 20 "any(r['text'] == 'Operators' for r in s['tree'])" "the directory's groups were not listed"
row=$(st "next(str(i) for i, r in enumerate(s['tree']) if r['text'] == 'Operators')")
click "level$row"
xdotool key Down Return
until_st 5 "s['widgets']['level$row']['text'] == 'User'" "Operators is not mapped to User"
click directoryMode
until_st 5 "s['widgets']['directoryMode']['checked']" "directory mode is not ticked"
click ok
# The change of mode is told before the dialog closes.
until_st 10 "'restart' in s['widgets'].get('qt_msgbox_label', {}).get('text', '')" "no word about the restart"
xdotool key Return
wait "$PID" || fail "kexctl dialog directory exited $?: $(cat "$WORK/dialog.out")"
grep -q '"result":1,"window":"ok"' "$WORK/dialog.out" || fail "dialog: $(cat "$WORK/dialog.out")"

"$KEXCTL" directory config --json > "$WORK/config.json" || fail "directory config: $(cat "$WORK/config.json")"
python3 - "$WORK/config.json" "$(field .groups.Operators)" "$(field .service_password)" <<'PY' || fail "stored settings: $(cat "$WORK/config.json")"
import json, sys
c = json.load(open(sys.argv[1]))
text = json.dumps(c)
assert sys.argv[3] not in text, "the password is shown"
flat = {k: v for part in c.values() if isinstance(part, dict) for k, v in part.items()}
flat.update({k: v for k, v in c.items() if not isinstance(v, dict)})
assert flat.get("server") == "127.0.0.1", flat
assert sys.argv[2].lower() in text.lower(), "Operators is not in the map"
PY
# A new process runs in directory mode and imports the operators.
"$KEXCTL" directory sync --json > "$WORK/sync.json" || fail "directory sync: $(cat "$WORK/sync.json")"
"$KEXCTL" directory status --json > "$WORK/status.json"
python3 - "$WORK/status.json" <<'PY' || fail "status: $(cat "$WORK/status.json")"
import json, sys
s = json.load(open(sys.argv[1]))
text = json.dumps(s)
assert '"in_force": true' in text or '"mode_in_force": true' in text, text
PY
[[ "$("$KEXCTL" account list --json | jq '[.[] | select(.id | startswith("op"))] | length')" -ge 12 ]] ||
  fail "the operators were not imported: $("$KEXCTL" account list --json)"

# 2. Cancel after edits stores nothing.
before=$("$KEXCTL" directory config --json)
rm -f "$KEX_DIALOG_STATE_FILE"
"$KEXCTL" dialog directory > "$WORK/cancel.out" &
PID=$!
on_top directorySettings
until_st 5 "s['widgets']['server']['text'] == '127.0.0.1'" "the stored server is not shown"
until_st 5 "s['widgets']['password']['text'] == ''" "the stored password is shown"
fill server other.example
click cancel
set +e
wait "$PID"
rc=$?
set -e
[[ $rc -eq 1 ]] || fail "Cancel: kexctl exited $rc"
[[ "$("$KEXCTL" directory config --json)" == "$before" ]] || fail "Cancel changed the settings"
echo "ok"
