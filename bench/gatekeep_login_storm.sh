#!/usr/bin/env bash
# A login storm against gatekeep: N sessions (default 12,000) connect and log
# in as fast as the machine allows, then stay connected for a while; prints
# gatekeep-bench's report (logins/s, latency, server RSS before, holding and
# after).
#
#   bench/gatekeep_login_storm.sh [--build DIR] [--sessions N] [--hold SECONDS] [--secure]
# DIR is a Release build (default build/rel; built when the programs are missing).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/rel
SESSIONS=12000
HOLD=3
SECURE=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) BUILD=$2; shift 2 ;;
    --sessions) SESSIONS=$2; shift 2 ;;
    --hold) HOLD=$2; shift 2 ;;
    --secure) SECURE=(--secure); shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
GATEKEEP=$BUILD/gatekeep/app/gatekeep
KEXCTL=$BUILD/tools/kexctl/kexctl
BENCH=$BUILD/tools/gatekeep-bench/gatekeep-bench
if [[ ! -x $GATEKEEP || ! -x $KEXCTL || ! -x $BENCH ]]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target gatekeep kexctl gatekeep-bench
fi

TMP=$(mktemp -d)
SERVER=
cleanup() {
  [[ -n $SERVER ]] && kill -TERM "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
  rm -rf "$TMP"
}
trap cleanup EXIT
export KEX_ROOT=$TMP/kex
mkdir -p "$KEX_ROOT"
printf '[WatchDog]\nAutoRestart=0\n' > "$KEX_ROOT/Gatekeep.ini"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'benchpw\n' | "$KEXCTL" init --id bench --password - >/dev/null
printf 'gkpw\n' | "$KEXCTL" server config --auth-id gatekeep --auth-password - --port "$PORT" \
  --secure "$([[ ${#SECURE[@]} -gt 0 ]] && echo on || echo off)" >/dev/null
"$GATEKEEP" --headless --no-autorun 2>"$TMP/gatekeep.log" &
SERVER=$!
for _ in $(seq 100); do "$KEXCTL" server status >/dev/null 2>&1 && break; sleep 0.1; done
"$KEXCTL" server client add-many --pattern 'bench-%05d' --count "$SESSIONS" --type emap >/dev/null
"$BENCH" login-storm --host 127.0.0.1 --port "$PORT" --auth-id gatekeep --auth-password gkpw \
  --name-pattern 'bench-%05d' --type emap --account bench --password benchpw \
  --sessions "$SESSIONS" --hold "$HOLD" "${SECURE[@]}" --server-pid "$SERVER"
