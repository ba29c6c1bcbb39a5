#!/usr/bin/env bash
# A login storm against gatekeep: N sessions (default 12,000) connect and log
# in as fast as the machine allows, then stay connected for a while; prints
# gatekeep-bench's report (logins/s, latency, server RSS before, holding and
# after). With --runs R each run gets a fresh server and data root, and the
# medians of logins/s and of the login latency's p50 and p99 close the output.
#
#   bench/gatekeep_login_storm.sh [--build DIR] [--sessions N] [--hold SECONDS] [--runs R] [--secure]
# DIR is a Release build (default build/rel; built when the programs are missing).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/rel
SESSIONS=12000
HOLD=3
RUNS=1
SECURE=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) BUILD=$2; shift 2 ;;
    --sessions) SESSIONS=$2; shift 2 ;;
    --hold) HOLD=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --secure) SECURE=(--secure); shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
source bench/gatekeep_server.sh
gk_programs "$BUILD"

TMP=
cleanup() {
  gk_stop
  [[ -n $TMP ]] && rm -rf "$TMP"
  return 0
}
trap cleanup EXIT
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
field() { sed -n "s/.*$1\([0-9.]*\).*/\1/p" <<<"$2"; }

rates=()
p50s=()
p99s=()
status=0
for run in $(seq "$RUNS"); do
  TMP=$(mktemp -d)
  gk_start "$TMP" "$([[ ${#SECURE[@]} -gt 0 ]] && echo on || echo off)" "$SESSIONS"
  out=$("$BENCH" login-storm --host 127.0.0.1 --port "$GPORT" --auth-id gatekeep --auth-password gkpw \
          --name-pattern 'bench-%05d' --type emap \
          --sessions "$SESSIONS" --hold "$HOLD" "${SECURE[@]}" --server-pid "$SERVER") || status=$?
  echo "$out"
  json=$(tail -n 1 <<<"$out")
  rates+=("$(field '"logins_per_s":' "$json")")
  p50s+=("$(field '"login_latency":{[^}]*"p50_ms":' "$json")")
  p99s+=("$(field '"login_latency":{[^}]*"p99_ms":' "$json")")
  gk_stop
  rm -rf "$TMP"
  TMP=
done
if [[ $RUNS -gt 1 ]]; then
  echo
  echo "login storm, $SESSIONS sessions${SECURE:+, secure}, $RUNS runs: median $(printf '%s\n' "${rates[@]}" | median) logins/s," \
       "latency p50 $(printf '%s\n' "${p50s[@]}" | median) ms, p99 $(printf '%s\n' "${p99s[@]}" | median) ms"
fi
exit "$status"
