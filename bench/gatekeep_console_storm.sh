#!/usr/bin/env bash
# The login storm with the console window open: each run starts a server with
# --headless, then one with its window on a private X server (Xvfb), and
# storms both with N sessions (default 12,000). Prints each storm's report,
# the window's longest GUI-thread stall during its storm (a 10 ms timer on the
# GUI thread, KEX_GUI_GAP_FILE), and at the end the medians: logins/s of
# each, their ratio (window / headless) and the longest stall.
#
#   bench/gatekeep_console_storm.sh [--build DIR] [--sessions N] [--hold SECONDS] [--runs R]
# DIR is a Release build with the Qt windows (default build/rel; built when
# the programs are missing).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/rel
SESSIONS=12000
HOLD=3
RUNS=1
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) BUILD=$2; shift 2 ;;
    --sessions) SESSIONS=$2; shift 2 ;;
    --hold) HOLD=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
source bench/gatekeep_server.sh
gk_programs "$BUILD"

TMP=
XVFB=
XDIR=$(mktemp -d)
cleanup() {
  gk_stop
  [[ -n $TMP ]] && rm -rf "$TMP"
  [[ -n $XVFB ]] && kill "$XVFB" 2>/dev/null
  rm -rf "$XDIR"
  return 0
}
trap cleanup EXIT
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
field() { sed -n "s/.*$1\([0-9.]*\).*/\1/p" <<<"$2"; }
now_ms() { date +%s%3N; }

Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$XDIR/display" 2>/dev/null &
XVFB=$!
for _ in $(seq 100); do [[ -s "$XDIR/display" ]] && break; sleep 0.1; done
[[ -s "$XDIR/display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$XDIR/display")"
export XDG_RUNTIME_DIR=$XDIR/xdg
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# storm MODE: one server (headless|window), one storm; sets RATE and GAP.
storm() {
  TMP=$(mktemp -d)
  local gaps=$TMP/gui-gaps
  if [[ $1 == window ]]; then
    KEX_GUI_GAP_FILE=$gaps gk_start "$TMP" off "$SESSIONS" window
  else
    gk_start "$TMP" off "$SESSIONS"
  fi
  sleep 2  # the window settles after the directory grew by SESSIONS clients
  local start end out
  start=$(now_ms)
  out=$("$BENCH" login-storm --host 127.0.0.1 --port "$GPORT" --auth-id gatekeep --auth-password gkpw \
          --name-pattern 'bench-%05d' --type emap \
          --sessions "$SESSIONS" --hold "$HOLD" --server-pid "$SERVER") || status=$?
  sleep 2  # the console takes the logouts
  end=$(now_ms)
  echo "$1: $(tail -n 1 <<<"$out")"
  RATE=$(field '"logins_per_s":' "$(tail -n 1 <<<"$out")")
  GAP=
  if [[ $1 == window ]]; then
    # The longest stall of the seconds the storm covered.
    GAP=$(awk -v s="$start" -v e="$end" '$1 > s && $1 <= e + 1000 && $2 > m {m = $2} END {print m + 0}' "$gaps")
    echo "window: longest GUI-thread stall during the storm $GAP ms"
  fi
  gk_stop
  rm -rf "$TMP"
  TMP=
}

headless=()
window=()
gaps=()
status=0
for run in $(seq "$RUNS"); do
  storm headless
  headless+=("$RATE")
  storm window
  window+=("$RATE")
  gaps+=("$GAP")
done
h=$(printf '%s\n' "${headless[@]}" | median)
w=$(printf '%s\n' "${window[@]}" | median)
echo
echo "console storm, $SESSIONS sessions, $RUNS runs: median headless $h logins/s, window $w logins/s" \
     "(ratio $(awk -v h="$h" -v w="$w" 'BEGIN {printf "%.2f", w / h}')), longest GUI stall" \
     "median $(printf '%s\n' "${gaps[@]}" | median) ms, max $(printf '%s\n' "${gaps[@]}" | sort -g | tail -n 1) ms"
exit "$status"
