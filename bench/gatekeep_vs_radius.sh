#!/usr/bin/env bash
# Steady account questions per second: gatekeep answering
# PASS_CMD_GET_PRIVILEGE_64 over N sessions (gatekeep-bench) against
# FreeRADIUS answering PAP Access-Requests (radclient -p 64), both on this
# machine, one after the other; prints the medians and their ratio.
#
#   bench/gatekeep_vs_radius.sh [--build DIR] [--runs N] [--sessions N]
#                               [--duration SECONDS] [--depth N] [--secure]
#                               [--radius-requests N]
# DIR is a Release build (default build/rel; built when the programs are
# missing). Needs Debian's freeradius and freeradius-utils.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build/rel
RUNS=3
SESSIONS=256
DURATION=8
DEPTH=1
SECURE=()
RADIUS_REQUESTS=200000
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) BUILD=$2; shift 2 ;;
    --runs) RUNS=$2; shift 2 ;;
    --sessions) SESSIONS=$2; shift 2 ;;
    --duration) DURATION=$2; shift 2 ;;
    --depth) DEPTH=$2; shift 2 ;;
    --secure) SECURE=(--secure); shift ;;
    --radius-requests) RADIUS_REQUESTS=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
command -v freeradius >/dev/null && command -v radclient >/dev/null ||
  { echo "needs freeradius and freeradius-utils (apt-get install freeradius freeradius-utils)" >&2; exit 2; }
source bench/gatekeep_server.sh
gk_programs "$BUILD"

TMP=$(mktemp -d)
RADIUS=
SERVER=
cleanup() {
  [[ -n $RADIUS ]] && kill "$RADIUS" 2>/dev/null
  gk_stop
  rm -rf "$TMP"
}
trap cleanup EXIT
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# ---- FreeRADIUS: one PAP user in a copy of the stock configuration ----
cp -r /etc/freeradius/3.0 "$TMP/raddb"
{ echo 'bench Cleartext-Password := "benchpw"'; cat "$TMP/raddb/mods-config/files/authorize"; } > "$TMP/authorize"
mv "$TMP/authorize" "$TMP/raddb/mods-config/files/authorize"
# The copy lives in a private folder: the server keeps the caller's user.
sed -i -E 's/^([[:space:]]*)(user|group)[[:space:]]*=/\1#\2 =/' "$TMP/raddb/radiusd.conf"
# The stock virtual server on its standard ports (1812, 1813).
RPORT=1812
freeradius -d "$TMP/raddb" -f -l "$TMP/radius.log" &
RADIUS=$!
printf 'User-Name = "bench"\nUser-Password = "benchpw"\n' > "$TMP/request"
for _ in $(seq 50); do
  radclient -q -r 1 -t 1 -f "$TMP/request" "127.0.0.1:$RPORT" auth testing123 >/dev/null 2>&1 && break
  sleep 0.2
done
radius_rates=()
for run in $(seq "$RUNS"); do
  start=$(date +%s.%N)
  radclient -q -p 64 -c "$RADIUS_REQUESTS" -f "$TMP/request" "127.0.0.1:$RPORT" auth testing123 >/dev/null
  end=$(date +%s.%N)
  rate=$(awk -v n="$RADIUS_REQUESTS" -v a="$start" -v b="$end" 'BEGIN {printf "%.0f", n / (b - a)}')
  radius_rates+=("$rate")
  echo "FreeRADIUS run $run: $rate requests/s"
done
kill "$RADIUS"; wait "$RADIUS" 2>/dev/null || true; RADIUS=

# ---- gatekeep: the same account question over the server protocol ----
gk_start "$TMP" "$([[ ${#SECURE[@]} -gt 0 ]] && echo on || echo off)" "$SESSIONS"
gatekeep_rates=()
p99s=()
for run in $(seq "$RUNS"); do
  json=$("$BENCH" privilege --host 127.0.0.1 --port "$GPORT" --auth-id gatekeep --auth-password gkpw \
           --name-pattern 'bench-%05d' --type emap --account bench --password benchpw \
           --sessions "$SESSIONS" --duration "$DURATION" --depth "$DEPTH" "${SECURE[@]}" \
           --server-pid "$SERVER" | tail -n 1)
  rate=$(sed -n 's/.*"requests_per_s":\([0-9.]*\).*/\1/p' <<<"$json")
  p99=$(sed -n 's/.*"latency":{[^}]*"p99_ms":\([0-9.]*\).*/\1/p' <<<"$json")
  gatekeep_rates+=("$rate")
  p99s+=("$p99")
  echo "gatekeep run $run: $rate requests/s, p99 $p99 ms"
done

r=$(printf '%s\n' "${radius_rates[@]}" | median)
g=$(printf '%s\n' "${gatekeep_rates[@]}" | median)
p=$(printf '%s\n' "${p99s[@]}" | median)
echo
echo "FreeRADIUS (PAP, radclient -p 64): median $r requests/s"
echo "gatekeep (GET_PRIVILEGE_64, $SESSIONS sessions, depth $DEPTH${SECURE:+, secure}): median $g requests/s, p99 $p ms"
awk -v g="$g" -v r="$r" 'BEGIN {printf "ratio gatekeep / FreeRADIUS: %.2f\n", g / r}'
