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
source bench/gatekeep_server.sh
gk_programs "$BUILD"

TMP=$(mktemp -d)
trap 'gk_stop; rm -rf "$TMP"' EXIT
gk_start "$TMP" "$([[ ${#SECURE[@]} -gt 0 ]] && echo on || echo off)" "$SESSIONS"
"$BENCH" login-storm --host 127.0.0.1 --port "$GPORT" --auth-id gatekeep --auth-password gkpw \
  --name-pattern 'bench-%05d' --type emap \
  --sessions "$SESSIONS" --hold "$HOLD" "${SECURE[@]}" --server-pid "$SERVER"
