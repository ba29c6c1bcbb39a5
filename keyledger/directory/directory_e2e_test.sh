#!/usr/bin/env bash
# Directory accounts end to end with real processes: a test directory on a
# slapd of its own (kex-slapd-fixture), kexctl storing the settings and the
# group map and running passes, the authentication server in directory mode
# checking directory passwords for a client, and the rule that local accounts
# other than Guest stop working once the directory gives the machine an
# enabled Supervisor.
# Usage: directory_e2e_test.sh SLAPD_FIXTURE KEXCTL GATEKEEP GATEKEEP_CLIENT
# Exit 77 (skipped) when slapd is not installed, unless CI is set.
set -euo pipefail
FIXTURE=$1
KEXCTL=$2
GATEKEEP=$3
CLIENT=$4
source "$(dirname "$0")/testing/slapd_fixture.sh"

WORK=$(mktemp -d)
export KEX_ROOT=$WORK/root
mkdir "$KEX_ROOT"
SERVER=
cleanup() {
  if [[ -n "$SERVER" ]]; then
    kill -TERM "$SERVER" 2>/dev/null || true
    wait "$SERVER" 2>/dev/null || true
  fi
  stop_slapd_fixture
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [[ -f "$WORK/server.log" ]] && sed 's/^/server: /' "$WORK/server.log" >&2
  exit 1
}
expect() {  # expect TEXT COMMAND...: the command succeeds and prints TEXT
  local want=$1; shift
  local out
  out=$("$@" 2>&1) || fail "$* exited $?: $out"
  [[ "$out" == *"$want"* ]] || fail "$* printed '$out', wanted '$want'"
}
refused() {  # refused TEXT COMMAND...: the command exits 1 and prints TEXT
  local want=$1; shift
  local out rc=0
  out=$("$@" 2>&1) || rc=$?
  [[ $rc -eq 1 ]] || fail "$* exited $rc, wanted a refusal (1): $out"
  [[ "$out" == *"$want"* ]] || fail "$* printed '$out', wanted '$want'"
}
field() { fixture_field "$1"; }

# The directory: 20 operators and boss, on a server that lives as long as
# this script holds the fixture's standard input (fd 3).
start_slapd_fixture "$FIXTURE" 20 "$WORK"
OPERATORS=$(field .groups.Operators)
ADMINS=$(field .groups.Admins)

# Directory mode is switched on by a program in local mode: it is in force
# from the next program on. The first-run Supervisor made then is local.
field .service_password | expect "directory mode on takes effect when the programs restart" \
  "$KEXCTL" directory config --server 127.0.0.1 --port "$(field .ldap_port)" --tls starttls --ca "$(field .ca)" \
  --bind user --user "$(field .service_dn)" --password - --users-base "$(field .users_base)" \
  --groups-base "$(field .groups_base)" --mode on --auto on --interval 60
expect '"password":"set"' "$KEXCTL" directory config --json
printf 'Sup3r-pw\n' | "$KEXCTL" init --id supervisor --password - || fail "init in directory mode"
expect '"mode_configured":true,"mode_in_force":true' "$KEXCTL" directory status --json

expect "Operators $OPERATORS	user" "$KEXCTL" directory map Operators user
expect "$ADMINS	Admins" "$KEXCTL" directory groups
expect '"result":"completed"' "$KEXCTL" directory sync --json
expect '"directory_accounts":20,"directory_supervisors":0' "$KEXCTL" directory status --json
# No directory Supervisor yet: the local one still works.
"$KEXCTL" login supervisor Sup3r-pw || fail "the local Supervisor was refused before the directory gave one"

# The authentication server in directory mode asks the directory.
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '[WatchDog]\nAutoRestart=0\n' >"$KEX_ROOT/Gatekeep.ini"
printf 'Gk-pw\n' | "$KEXCTL" server config --auth-id gatekeep --auth-password - --port "$PORT" >/dev/null
"$GATEKEEP" --headless --no-autorun 2>>"$WORK/server.log" &
SERVER=$!
for _ in $(seq 100); do
  "$KEXCTL" server status >/dev/null 2>&1 && break
  sleep 0.1
done
expect '"listening":true' "$KEXCTL" server status
expect '"result":"done"' "$KEXCTL" server client add demo-dvr
ask() { "$CLIENT" --host 127.0.0.1 --port "$PORT" --auth-id gatekeep --auth-password Gk-pw --name demo-dvr "$@"; }
expect '"result_name":"PW_ERROR_OK"' ask privilege op0007 Dir-pass0007 --app 1
refused '"result_name":"PW_ERROR_PASSWORD"' ask privilege op0007 Dir-pass0008 --app 1

# The directory gives the machine a Supervisor: the local one stops working.
expect "Admins $ADMINS	supervisor" "$KEXCTL" directory map Admins supervisor
expect '"result":"completed"' "$KEXCTL" directory sync --json
expect '"directory_accounts":21,"directory_supervisors":1' "$KEXCTL" directory status --json
expect '"result_name":"PW_ERROR_OK"' ask privilege boss boss-pass --app 1
refused "PW_ERROR_PASSWORD" "$KEXCTL" login supervisor Sup3r-pw

expect '"result":"done"' "$KEXCTL" server exit
wait "$SERVER" || fail "the server ended with $?"
SERVER=
[[ ! -e "$KEX_ROOT/ErrorLog" ]] || { cat "$KEX_ROOT"/ErrorLog/* >&2; fail "a crash was logged"; }

# A directory account's password belongs to the directory: it cannot be
# changed here, and the directory's password still works.
refused "PW_ERROR" "$KEXCTL" account passwd op0007 --old Dir-pass0007 --new Local-pass1
"$KEXCTL" login op0007 Dir-pass0007 || fail "the directory password of op0007 was refused"
refused "PW_ERROR_PASSWORD" "$KEXCTL" login op0007 Local-pass1
echo "ok"
