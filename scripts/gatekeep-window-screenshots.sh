#!/usr/bin/env bash
# Pictures of the real console window for docs/images, taken on a private X
# server: the window with clients online (one selected, its details shown),
# and the locked window asking for the administrator. The dialogs' pictures
# come from scripts/gatekeep-dialog-screenshots.sh.
#   scripts/gatekeep-window-screenshots.sh [build folder]   (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build/test}
cmake --build "$BUILD_DIR" --target gatekeep kexctl gatekeep-client kex-window-shot
GATEKEEP=$BUILD_DIR/gatekeep/app/gatekeep
KEXCTL=$BUILD_DIR/tools/kexctl/kexctl
CLIENT=$BUILD_DIR/tools/gatekeep-client/gatekeep-client
SHOT=$BUILD_DIR/gatekeep/qt/kex-window-shot
OUT=docs/images

export KEX_ROOT=$(mktemp -d)
export XDG_RUNTIME_DIR=$KEX_ROOT/xdg
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export KEX_CONSOLE_STATE_FILE=$KEX_ROOT/window.json
unset QT_QPA_PLATFORM WAYLAND_DISPLAY KEX_DIALOGS
SERVER=
HELD=()
fail() { echo "FAIL: $*" >&2; exit 1; }
source gatekeep/app/testing/console_driver.sh
cleanup() {
  for p in "${HELD[@]}"; do kill "$p" 2>/dev/null; done
  [[ -n "$SERVER" ]] && kill -TERM "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  stop_display
  rm -rf "$KEX_ROOT"
}
trap cleanup EXIT
start_display

prepare_root

# shoot FILE: the console window and whatever lies over it.
shoot() {
  local id
  id=$(xdotool search --onlyvisible --name "^Authentication Server -- " | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$id")"
  "$SHOT" root "$OUT/$1" "$X" "$Y" "$WIDTH" "$HEIGHT"
  echo "wrote $OUT/$1"
}

# The window with clients online.
start_console
until_st 10 "s['title'] == 'Authentication Server -- Online'" "the service did not start"
"$KEXCTL" server area add "Harbour" >/dev/null
"$KEXCTL" server area add "Warehouse" >/dev/null
"$KEXCTL" server area add "Map Servers" --type emap >/dev/null
for c in "Gate 1:Harbour" "Gate 2:Harbour" "Quay Crane:Harbour" "Loading Bay:Warehouse" "Cold Store:Warehouse"; do
  "$KEXCTL" server client add "${c%%:*}" --area "${c#*:}" --tel "+1 555 0100" --address "12 Harbour Road" >/dev/null
done
"$KEXCTL" server client add "Map Room" --type emap --area "Map Servers" >/dev/null
"$KEXCTL" server client add "Control Room" --type cc >/dev/null
for c in "Gate 1:dvr" "Quay Crane:dvr" "Loading Bay:dvr" "Map Room:emap"; do
  "$CLIENT" --host 127.0.0.1 --port "$PORT" --auth-id gatekeep --auth-password Gk-pw --name "${c%%:*}" \
    --type "${c#*:}" hold --seconds 300 >/dev/null 2>&1 &
  HELD+=($!)
done
until_st 10 "len(s['online']) == 4" "the clients did not come online"
focus_main
click_row "Gate 1"
until_st 5 "any(r['name'] == 'Gate 1' and r['selected'] for r in s['tree'])" "Gate 1 was not selected"
sleep 0.5
shoot gatekeep-console-online.png
for p in "${HELD[@]}"; do kill "$p" 2>/dev/null; done
HELD=()
until_st 10 "len(s['online']) == 0" "the clients did not go"

# The locked window: an administrator password, then a new start.
admin_menu Down Down Return  # Change Password
focus_window "^Change Administrator Password$"
type_text "Adm1n-pw"; xdotool key Tab
type_text "Adm1n-pw"; xdotool key Return
until_st 5 "s['modal'] == ''" "the password dialog stayed open"
admin_menu x  # Exit
wait "$SERVER" || fail "gatekeep ended with $?"
SERVER=
start_console
until_st 10 "s['modal'] == 'Login as Administrator'" "no administrator login at start"
sleep 0.5
shoot gatekeep-console-locked.png
