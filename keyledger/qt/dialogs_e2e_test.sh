#!/usr/bin/env bash
# End to end with the library's real dialogs: programs that load
# libkeyledger.so (one without Qt, one Qt program asking from a worker
# thread, and kexctl) show the First Execution and Login dialogs on a private
# X server; xdotool types into them as a person would.
# Usage: dialogs_e2e_test.sh DIALOG_CALLER DIALOG_CALLER_QT KEXCTL
set -euo pipefail
CALLER=$1
CALLER_QT=$2
KEXCTL=$3
command -v xdotool >/dev/null || { echo "xdotool is missing (scripts/deps.sh installs it)" >&2; exit 1; }

export KEX_ROOT=$(mktemp -d)
export XDG_RUNTIME_DIR=$KEX_ROOT/xdg
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset KEX_DIALOGS QT_QPA_PLATFORM WAYLAND_DISPLAY
XVFB=
cleanup() {
  [[ -n "$XVFB" ]] && kill "$XVFB" 2>/dev/null
  rm -rf "$KEX_ROOT"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A display of our own; the server picks a free number and writes it.
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp > "$KEX_ROOT/display" 2>/dev/null &
XVFB=$!
for _ in $(seq 100); do [[ -s "$KEX_ROOT/display" ]] && break; sleep 0.1; done
[[ -s "$KEX_ROOT/display" ]] || fail "the X server did not start"
export DISPLAY=":$(head -n 1 "$KEX_ROOT/display")"
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the X server does not answer on $DISPLAY"

# The window of `title` once it shows, focused; its id on stdout.
window() {
  local id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1) || fail "no window \"$1\""
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  echo "$id"
}
type_text() { xdotool type --delay 20 -- "$1"; }

# 1. A fresh store: kexctl's Login shows the First Execution dialog.
"$KEXCTL" dialog login > "$KEX_ROOT/first.json" &
PID=$!
window "First Execution" >/dev/null
type_text "  admin  "; xdotool key Tab
type_text "Secret-pw1"; xdotool key Tab
type_text "secret-PW1"; xdotool key Return   # differs only in letter case: accepted
window "Account" >/dev/null                   # no e-mail address: the question
xdotool key Escape                            # No: the dialog closes with OK
wait "$PID" || fail "kexctl dialog login (first run) exited $?: $(cat "$KEX_ROOT/first.json")"
grep -q '"result":0' "$KEX_ROOT/first.json" || fail "first run: $(cat "$KEX_ROOT/first.json")"
grep -q '"id":"admin"' "$KEX_ROOT/first.json" || fail "the ID was not trimmed: $(cat "$KEX_ROOT/first.json")"

# A second call of kexctl logs in through the Login dialog.
"$KEXCTL" dialog login > "$KEX_ROOT/second.json" &
PID=$!
window "^Login$" >/dev/null
type_text "admin"; xdotool key Tab
type_text "Secret-pw1"; xdotool key Return
wait "$PID" || fail "kexctl dialog login exited $?: $(cat "$KEX_ROOT/second.json")"
grep -q '"id":"admin"' "$KEX_ROOT/second.json" || fail "second login: $(cat "$KEX_ROOT/second.json")"

# 2. A program without Qt logs in through the Login dialog.
"$KEXCTL" dialog close-logins >/dev/null  # left set: a new dialog resets it
login_through() {  # login_through PROGRAM: types the ID and password into its dialog
  "$1" > "$KEX_ROOT/out" &
  PID=$!
  window "^Login$" >/dev/null
  type_text "admin"; xdotool key Tab
  type_text "Secret-pw1"; xdotool key Return
  wait "$PID" || fail "$1 exited $?"
  [[ "$(cat "$KEX_ROOT/out")" == "0 admin" ]] || fail "$1 printed '$(cat "$KEX_ROOT/out")'"
}
login_through "$CALLER"

# 3. A Qt program asking from a worker thread.
login_through "$CALLER_QT"

# 4. Another process closes every open Login dialog: Cancel.
"$CALLER" > "$KEX_ROOT/out" &
PID=$!
window "^Login$" >/dev/null
start=$(date +%s%N)
"$KEXCTL" dialog close-logins >/dev/null
wait "$PID" || fail "the caller exited $?"
ms=$(( ($(date +%s%N) - start) / 1000000 ))
[[ "$(cat "$KEX_ROOT/out")" == "65529 -" ]] || fail "closed login printed '$(cat "$KEX_ROOT/out")'"
echo "closed by another process after $ms ms (kexctl's own start included)"
[[ $ms -lt 3000 ]] || fail "the Login dialog took $ms ms to close"

# 5. Dialogs off: Cancel at once, no window.
out=$(KEX_DIALOGS=off timeout 10 "$CALLER") || fail "with KEX_DIALOGS=off the caller exited $?"
[[ "$out" == "65529 -" ]] || fail "with KEX_DIALOGS=off: '$out'"
echo "ok"
