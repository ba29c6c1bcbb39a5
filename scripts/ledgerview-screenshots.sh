#!/usr/bin/env bash
# Makes the pictures of the event-log browser in docs/images: a data root is
# prepared, the server runs there and writes the day's events (start, client
# logins, a refused login, directory changes, stop), then the browser shows
# them under a virtual display.
#   scripts/ledgerview-screenshots.sh [build folder]   (default build/run)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build/run}
scripts/deps.sh
if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEX_BUILD_TESTS=OFF -DKEX_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target gatekeep kexctl gatekeep-client ledgerview ledgerview-screenshots

export KEX_ROOT
KEX_ROOT=$(mktemp -d)
SERVER=""
cleanup() {
  [[ -n "$SERVER" ]] && kill -TERM "$SERVER" 2>/dev/null || true
  [[ -n "$SERVER" ]] && wait "$SERVER" 2>/dev/null || true
  rm -rf "$KEX_ROOT"
}
trap cleanup EXIT
KEXCTL="$BUILD_DIR/tools/kexctl/kexctl"
CLIENT="$BUILD_DIR/tools/gatekeep-client/gatekeep-client"
PORT=${KEX_PORT:-3673}

printf 'supervisor-pw\n' | "$KEXCTL" init --id supervisor --password - >/dev/null
printf 'gatekeep-pw\n' | "$KEXCTL" server config --auth-id gatekeep --auth-password - --port "$PORT" >/dev/null
"$BUILD_DIR/gatekeep/app/gatekeep" --headless --no-autorun >"$KEX_ROOT/server.log" 2>&1 &
SERVER=$!
for _ in $(seq 100); do
  "$KEXCTL" server status >/dev/null 2>&1 && break
  sleep 0.1
done
"$KEXCTL" server area add "Head office" >/dev/null || true
for dvr in cam-lobby cam-garage cam-gate; do "$KEXCTL" server client add "$dvr" >/dev/null; done
ask() {  # ask AUTH_PASSWORD CLIENT: a privilege request as that client
  printf 'supervisor-pw\n' | GATEKEEP_AUTH_PASSWORD=$1 "$CLIENT" --host 127.0.0.1 --port "$PORT" \
    --auth-id gatekeep --name "$2" privilege supervisor - --app 1 >/dev/null 2>&1 || true
}
for dvr in cam-lobby cam-garage cam-gate; do ask gatekeep-pw "$dvr"; done
ask wrong cam-gate
"$KEXCTL" server client remove cam-gate >/dev/null || true
"$KEXCTL" server stop >/dev/null
"$KEXCTL" server start >/dev/null
"$KEXCTL" server exit >/dev/null || kill -TERM "$SERVER"
wait "$SERVER" || true
SERVER=""

SHOTS="$BUILD_DIR/ledgerview/app/ledgerview-screenshots"
# The program itself, as an administrator starts it for today's events, then
# each window on its own.
xvfb-run -a -s "-screen 0 1100x780x24" bash -c '
  set -e
  "$1" "/#Kex#" & viewer=$!
  sleep 3
  "$2" --screen docs/images/ledgerview-program.png
  kill "$viewer"; wait "$viewer" 2>/dev/null || true
  "$2" docs/images' _ "$BUILD_DIR/ledgerview/ledgerview" "$SHOTS"
