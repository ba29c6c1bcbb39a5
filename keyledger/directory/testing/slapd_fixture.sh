# Sourced by end-to-end scripts that need a test directory:
#   start_slapd_fixture FIXTURE USERS WORK
# starts kex-slapd-fixture with USERS operators; the server lives while this
# script holds fd 3 open (stop_slapd_fixture closes it). Its description is
# WORK/fixture.json (read with fixture_field .ldap_port and the like). Exits
# 77 (skipped) when the fixture says slapd is missing. The script defines
# fail().
FIXTURE_PID=
start_slapd_fixture() {
  local fixture=$1 users=$2
  FIXTURE_WORK=$3
  mkfifo "$FIXTURE_WORK/fixture.in"
  "$fixture" --users "$users" <"$FIXTURE_WORK/fixture.in" >"$FIXTURE_WORK/fixture.json" 2>"$FIXTURE_WORK/fixture.log" &
  FIXTURE_PID=$!
  exec 3>"$FIXTURE_WORK/fixture.in"
  for _ in $(seq 300); do
    [[ -s "$FIXTURE_WORK/fixture.json" ]] && return 0
    if ! kill -0 "$FIXTURE_PID" 2>/dev/null; then
      local rc=0
      wait "$FIXTURE_PID" || rc=$?
      FIXTURE_PID=
      if [[ $rc -eq 77 ]]; then
        echo "skipped: $(cat "$FIXTURE_WORK/fixture.log")"
        exit 77
      fi
      fail "kex-slapd-fixture exited $rc: $(cat "$FIXTURE_WORK/fixture.log")"
    fi
    sleep 0.1
  done
  fail "kex-slapd-fixture did not describe its server: $(cat "$FIXTURE_WORK/fixture.log")"
}
stop_slapd_fixture() {
  exec 3>&-
  if [[ -n "$FIXTURE_PID" ]]; then
    kill -TERM "$FIXTURE_PID" 2>/dev/null || true
    wait "$FIXTURE_PID" 2>/dev/null || true
  fi
  FIXTURE_PID=
}
fixture_field() { jq -r "$1" "$FIXTURE_WORK/fixture.json"; }
