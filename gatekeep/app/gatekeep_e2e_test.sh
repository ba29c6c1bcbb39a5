#!/usr/bin/env bash
# End to end with real processes: kexctl prepares a data root, gatekeep runs
# headless, gatekeep-client logs in and asks, kexctl steers the server and
# ends it; a second run ends on SIGTERM. Every exit must be clean.
# Usage: gatekeep_e2e_test.sh GATEKEEP KEXCTL GATEKEEP_CLIENT
set -euo pipefail
GATEKEEP=$1
KEXCTL=$2
CLIENT=$3

export KEX_ROOT=$(mktemp -d)
SERVER=
trap '[[ -n "$SERVER" ]] && kill -TERM "$SERVER" 2>/dev/null; rm -rf "$KEX_ROOT"' EXIT
# A crash must fail the test, not start the server again.
printf '[WatchDog]\nAutoRestart=0\n' > "$KEX_ROOT/Gatekeep.ini"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

fail() { echo "FAIL: $*" >&2; exit 1; }
expect() {  # expect TEXT COMMAND...: the command succeeds and prints TEXT
  local want=$1; shift
  local out
  out=$("$@") || fail "$* exited $?: $out"
  [[ "$out" == *"$want"* ]] || fail "$* printed '$out', wanted '$want'"
}

printf 'Sup3r-pw\n' | "$KEXCTL" init --id supervisor --password - >/dev/null
# Settings of a stopped server are written offline.
printf 'Gk-pw\n' | "$KEXCTL" server config --auth-id gatekeep --auth-password - --port "$PORT" >/dev/null
set +e
"$KEXCTL" server status >/dev/null 2>&1
[[ $? -eq 3 ]] || fail "status without a server should exit 3"
set -e

start_server() {
  "$GATEKEEP" --headless --no-autorun 2>>"$KEX_ROOT/server.log" &
  SERVER=$!
  for _ in $(seq 100); do
    "$KEXCTL" server status >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  cat "$KEX_ROOT/server.log" >&2
  fail "the server did not come up"
}

start_server
expect '"listening":true' "$KEXCTL" server status
expect '"result":"done"' "$KEXCTL" server client add demo-dvr
expect '"login_code":1536' "$CLIENT" --host 127.0.0.1 --port "$PORT" --auth-id gatekeep --auth-password Gk-pw \
  --name demo-dvr login
printf 'Gk-pw\nSup3r-pw\n' > "$KEX_ROOT/secrets"
expect '"result_name":"PW_ERROR_OK"' "$CLIENT" --host 127.0.0.1 --port "$PORT" --auth-id gatekeep \
  --auth-password - --name demo-dvr privilege supervisor - --app 1 < "$KEX_ROOT/secrets"
set +e
"$CLIENT" --host 127.0.0.1 --port "$PORT" --auth-id gatekeep --auth-password wrong --name demo-dvr login >/dev/null
[[ $? -eq 1 ]] || fail "a refused login should exit 1"
set -e
expect '"name":"demo-dvr"' "$KEXCTL" server clients
# A listening server refuses a new port instead of dropping it; notify changes.
set +e
out=$("$KEXCTL" server config --port 1 2>&1)
[[ $? -eq 1 && "$out" == *"stop it first"*"port"* ]] || fail "config --port on a running server: '$out'"
set -e
expect "\"port\":$PORT" "$KEXCTL" server status
expect '"result":"done"' "$KEXCTL" server config --notify on
expect '"result":"done"' "$KEXCTL" server stop
expect '"listening":false' "$KEXCTL" server status
expect '"result":"done"' "$KEXCTL" server start
expect '"result":"done"' "$KEXCTL" server exit
wait "$SERVER" || fail "the server ended with $?"
SERVER=

# A second run ends on SIGTERM the same clean way and keeps the directory.
start_server
expect '"clients":1' "$KEXCTL" server status
kill -TERM "$SERVER"
wait "$SERVER" || fail "the server ended with $? on SIGTERM"
SERVER=

[[ ! -e "$KEX_ROOT/ErrorLog" ]] || { cat "$KEX_ROOT"/ErrorLog/* >&2; fail "a crash was logged"; }
messages=$(sqlite3 "$KEX_ROOT"/Log/Ledgerview*.mdb 'SELECT Message FROM AuthEventLog ORDER BY Num')
for want in "Start Service" "Add A Client [demo-dvr]" "Login (IP:127.0.0.1)" "Invaild Authorized Password" \
            "Stop Service"; do
  [[ "$messages" == *"$want"* ]] || fail "event '$want' missing from: $messages"
done
echo "ok"
