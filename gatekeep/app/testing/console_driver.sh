# Shared by the scripts that drive the real console window from outside (the
# end-to-end test, the screenshot script); sourced. The program writes what
# its window shows to $KEX_CONSOLE_STATE_FILE (ConsoleStateProbe); these
# functions read it, find controls on the screen and type into windows with
# xdotool. The caller defines fail MESSAGE and sets KEX_ROOT (a scratch
# folder) and KEX_CONSOLE_STATE_FILE.
#
#   start_display / stop_display   a private X server; exports DISPLAY
#   prepare_root                   a Supervisor, the Authorized ID "gatekeep" /
#                                  "Gk-pw", a free port (PORT), Auto startup on
#   start_console                  runs $GATEKEEP with its window (SERVER) and
#                                  waits for the window
#   st EXPR                        a Python expression over the state `s`
#   until_st SECONDS EXPR WHAT     waits until EXPR holds, else fails
#   buttons                        the ten buttons' enabled states as 0/1
#   click_button NAME              clicks an image button (add_area, setup, ...)
#   click_row NAME                 clicks the tree row showing NAME
#   focus_main, focus_window RE    focuses the console window, a window by title
#   admin_menu KEY...              Escape's administrator menu, then KEYs
#   type_text TEXT

command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
DRIVER_XVFB=

start_display() {
  Xvfb -displayfd 1 -screen 0 ${DRIVER_SCREEN:-1024x768x24} -nolisten tcp > "$KEX_ROOT/display" 2>/dev/null &
  DRIVER_XVFB=$!
  for _ in $(seq 100); do [[ -s "$KEX_ROOT/display" ]] && break; sleep 0.1; done
  [[ -s "$KEX_ROOT/display" ]] || fail "the X server did not start"
  export DISPLAY=":$(head -n 1 "$KEX_ROOT/display")"
  for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the X server does not answer on $DISPLAY"
}
stop_display() {
  [[ -n "$DRIVER_XVFB" ]] && kill "$DRIVER_XVFB" 2>/dev/null
  DRIVER_XVFB=
}

prepare_root() {
  # A crash must fail the run, not start the server again.
  printf '[WatchDog]\nAutoRestart=0\n' > "$KEX_ROOT/Gatekeep.ini"
  PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf 'Sup3r-pw\n' | "$KEXCTL" init --id supervisor --password - >/dev/null
  printf 'Gk-pw\n' | "$KEXCTL" server config --auth-id gatekeep --auth-password - --port "$PORT" \
    --auto-startup on >/dev/null
}
start_console() {
  rm -f "$KEX_CONSOLE_STATE_FILE"
  "$GATEKEEP" >>"$KEX_ROOT/server.log" 2>&1 &
  SERVER=$!
  until_st 20 "s['visible']" "the console window did not show"
}

# st EXPR: a Python expression over the window's state `s`; prints its value
# ("" for false or a missing key).
st() {
  python3 - "$KEX_CONSOLE_STATE_FILE" "$1" <<'EOF'
import json, sys
try:
    s = json.load(open(sys.argv[1]))
    v = eval("(" + sys.argv[2] + ")", {"s": s, "any": any, "all": all, "len": len})
except (OSError, ValueError, KeyError, IndexError, TypeError, StopIteration):
    v = ""
print("yes" if v is True else ("" if v is False or v is None else v))
EOF
}
# until_st SECONDS EXPR WHAT: waits until EXPR holds.
until_st() {
  local end=$((SECONDS + $1))
  while [[ -z "$(st "$2")" ]]; do
    ((SECONDS < end)) || fail "after $1 s: $3"
    sleep 0.1
  done
}
# The ten buttons' enabled states as 0/1, in the window's order.
buttons() {
  st "''.join('1' if s['buttons'][b]['enabled'] else '0' for b in
      ['add_area','add_client','delete','edit','find','service','setup','account','log','admin'])"
}
click_at() { xdotool mousemove --sync "$1" "$2" click 1; }
click_row() {
  local xy
  xy=$(st "' '.join(map(str, next(r['center'] for r in s['tree'] if r['name'] == '$1')))")
  [[ -n "$xy" ]] || fail "no tree row $1"
  click_at $xy
}
click_button() {
  local xy
  xy=$(st "' '.join(map(str, s['buttons']['$1']['center']))")
  [[ -n "$xy" ]] || fail "no button $1"
  click_at $xy
}
focus_main() {
  local id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^Authentication Server -- " | head -n 1) ||
    fail "no console window"
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
}
# The modal window named $1 once it shows, focused.
focus_window() {
  local id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1) || fail "no window \"$1\""
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
}
type_text() { xdotool type --delay 20 -- "$1"; }
# The administrator menu by Escape; the keys choose the item.
admin_menu() {
  focus_main
  xdotool key Escape
  until_st 5 "s['popup']" "Escape opened no menu"
  xdotool key "$@"
}
