#!/usr/bin/env bash
# Runs the authentication server on this machine: installs what the build
# needs, builds (Release, build/run), prepares a data root on its first run
# (a Supervisor account, the server's Authorized ID and one demo client, with
# random passwords printed once), and runs `gatekeep --headless` in the
# foreground until Ctrl-C.
#
# Environment: KEX_ROOT (data root; default .kex-root in this folder),
# KEX_PORT (listening port on the first run; default 3663), KEX_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh

BUILD_DIR=${KEX_BUILD_DIR:-build/run}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEX_BUILD_TESTS=OFF -DKEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target gatekeep kexctl gatekeep-client ledgerview

export KEX_ROOT=${KEX_ROOT:-$PWD/.kex-root}
mkdir -p "$KEX_ROOT"
GATEKEEP="$BUILD_DIR/gatekeep/app/gatekeep"
KEXCTL="$BUILD_DIR/tools/kexctl/kexctl"
CLIENT="$BUILD_DIR/tools/gatekeep-client/gatekeep-client"
PORT=${KEX_PORT:-3663}

secret() { head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16; }

first_run=0
SUPERVISOR_LINE="(the data root held accounts already; they were kept)"
if [[ ! -e "$KEX_ROOT/.run-prepared" ]]; then
  first_run=1
  SUPERVISOR_PW=$(secret)
  AUTH_PW=$(secret)
  if printf '%s\n' "$SUPERVISOR_PW" | "$KEXCTL" init --id supervisor --password - >/dev/null 2>&1; then
    SUPERVISOR_LINE="supervisor / $SUPERVISOR_PW"
  fi
  printf '%s\n' "$AUTH_PW" | "$KEXCTL" server config --auth-id gatekeep --auth-password - --port "$PORT" >/dev/null
fi

# The server's messages go to this terminal and to run.log (read below when
# it does not come up).
"$GATEKEEP" --headless --no-autorun 2> >(tee "$KEX_ROOT/run.log" >&2) &
SERVER=$!
trap 'kill -TERM "$SERVER" 2>/dev/null || true; wait "$SERVER" 2>/dev/null || true' INT TERM
stop_and_fail() {
  echo "run.sh: $*" >&2
  "$KEXCTL" server exit >/dev/null 2>&1 || kill -TERM "$SERVER" 2>/dev/null || true
  wait "$SERVER" 2>/dev/null || true
  exit 1
}
up=0
for _ in $(seq 100); do
  if "$KEXCTL" server status >/dev/null 2>&1; then up=1; break; fi
  if ! kill -0 "$SERVER" 2>/dev/null; then
    wait "$SERVER" && rc=0 || rc=$?
    echo "run.sh: the server ended at start-up (exit $rc); its messages are above and in $KEX_ROOT/run.log" >&2
    exit 1
  fi
  sleep 0.1
done
[[ $up -eq 1 ]] || stop_and_fail "the server did not answer within 10 s; its messages are in $KEX_ROOT/run.log"

if [[ $first_run -eq 1 ]]; then
  "$KEXCTL" server client add demo-dvr >/dev/null
  touch "$KEX_ROOT/.run-prepared"
  cat <<TXT

First run: the data root $KEX_ROOT was prepared. These passwords are shown
only now and are stored nowhere in the clear:
  Supervisor account:   $SUPERVISOR_LINE
  Authorized ID:        gatekeep / $AUTH_PW
  Client in directory:  demo-dvr
TXT
fi
STATUS=$("$KEXCTL" server status)
PORT_NOW=$(sed -n 's/.*"port":\([0-9]*\).*/\1/p' <<<"$STATUS")
if [[ "$STATUS" != *'"listening":true'* ]]; then
  WHY=$(grep -i 'port' "$KEX_ROOT/run.log" | tail -n 1 || true)
  stop_and_fail "the server is not listening on port $PORT_NOW${WHY:+: $WHY}
(free the port, or choose another: KEX_PORT=N on a new data root, or
 $KEXCTL server config --port N while the server is stopped)"
fi
cat <<TXT

The server listens on port $PORT_NOW (data root $KEX_ROOT). From another terminal:
  $CLIENT --host 127.0.0.1 --port $PORT_NOW --auth-id gatekeep --auth-password - --name demo-dvr privilege supervisor - --app 1
  KEX_ROOT=$KEX_ROOT $KEXCTL server status
  KEX_ROOT=$KEX_ROOT $BUILD_DIR/ledgerview/ledgerview '/#Kex#'    (today's events, on a display)
Ctrl-C stops the server.
TXT
wait "$SERVER"
