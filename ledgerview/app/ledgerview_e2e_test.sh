#!/usr/bin/env bash
# The browser as a real process (offscreen): it publishes its window handle,
# a second start gives way to it and ends at once, and the first keeps
# running and is asked to come forward.
#   ledgerview_e2e_test.sh <ledgerview> <kexreg>
set -euo pipefail
LEDGERVIEW=$1
KEXREG=$2
export QT_QPA_PLATFORM=offscreen
KEX_ROOT=$(mktemp -d)
export KEX_ROOT
first=""
cleanup() {
  [[ -n "$first" ]] && kill "$first" 2>/dev/null || true
  [[ -n "$first" ]] && wait "$first" 2>/dev/null || true
  rm -rf "$KEX_ROOT"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

KEY='Software\Microsoft\Authentication'
KEX_DEBUG=1 "$LEDGERVIEW" '/#Kex#' >"$KEX_ROOT/first.log" 2>&1 &
first=$!
handle=""
for _ in $(seq 1 100); do
  handle=$("$KEXREG" --root "$KEX_ROOT" --user get "$KEY" hLedgerview 2>/dev/null || true)
  [[ -n "$handle" ]] && break
  kill -0 "$first" 2>/dev/null || fail "the first browser ended: $(cat "$KEX_ROOT/first.log")"
  sleep 0.1
done
[[ -n "$handle" ]] || fail "no window handle published"
[[ "$handle" == *"$first"* ]] || fail "hLedgerview is '$handle', the browser runs as $first"

# A second start sees the first, asks it to come forward and ends.
# (The time-out only keeps a hanging second window from stalling the run.)
timeout 60 "$LEDGERVIEW" >"$KEX_ROOT/second.log" 2>&1 || fail "the second start did not end cleanly: $(cat "$KEX_ROOT/second.log")"
kill -0 "$first" 2>/dev/null || fail "the first browser ended"
for _ in $(seq 1 100); do
  grep -q "a second start asked for this window" "$KEX_ROOT/first.log" && break
  sleep 0.1
done
grep -q "a second start asked for this window" "$KEX_ROOT/first.log" || fail "the first browser was not asked to come forward"
echo "ok"
