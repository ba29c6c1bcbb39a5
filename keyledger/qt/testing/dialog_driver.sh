# Sourced by the end-to-end scripts of the account dialogs: reading the
# window state the dialogs write (KEX_DIALOG_STATE_FILE) and working the
# controls it names with xdotool. The script defines fail().

# st EXPR: a Python expression over the state `s` ("" for false).
st() {
  python3 - "$KEX_DIALOG_STATE_FILE" "$1" <<'PY'
import json, sys
try:
    s = json.load(open(sys.argv[1]))
    v = eval("(" + sys.argv[2] + ")", {"s": s, "any": any, "all": all, "len": len, "next": next})
except (OSError, ValueError, KeyError, IndexError, TypeError, StopIteration):
    v = ""
print("yes" if v is True else ("" if v is False or v is None else v))
PY
}
until_st() {  # until_st SECONDS EXPR WHAT
  local end=$((SECONDS + $1))
  while [[ -z "$(st "$2")" ]]; do
    ((SECONDS < end)) || fail "after $1 s: $3"
    sleep 0.1
  done
}
click_at() { xdotool mousemove --sync "$1" "$2" click 1; sleep 0.2; }
# click NAME: the centre of the named widget of the window on top.
click() {
  local xy
  until_st 10 "s['widgets']['$1']['visible'] and s['widgets']['$1']['enabled']" "no usable widget $1"
  xy=$(st "'%d %d' % (s['widgets']['$1']['x'] + s['widgets']['$1']['w'] // 2, s['widgets']['$1']['y'] + s['widgets']['$1']['h'] // 2)")
  click_at $xy
}
# fill NAME TEXT: replaces what the named box holds.
fill() {
  click "$1"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 15 -- "$2"
}
on_top() { until_st 10 "s['name'] == '$1'" "the window $1 is not on top"; }
