# Shared by the gatekeep bench scripts (sourced): builds the programs when
# they are missing and runs a server on a fresh data root with COUNT e-map
# clients "bench-00000"..., the account "bench"/"benchpw" and the Authorized
# ID "gatekeep"/"gkpw".
#
#   gk_programs BUILD          sets GATEKEEP, KEXCTL, BENCH
#   gk_start TMP SECURE COUNT [window]
#                              sets KEX_ROOT, GPORT, SERVER (SECURE: on|off);
#                              with "window" the server runs with its console
#                              window (on $DISPLAY) instead of --headless
#   gk_stop                    ends the server

gk_free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

gk_programs() {
  GATEKEEP=$1/gatekeep/app/gatekeep
  KEXCTL=$1/tools/kexctl/kexctl
  BENCH=$1/tools/gatekeep-bench/gatekeep-bench
  if [[ ! -x $GATEKEEP || ! -x $KEXCTL || ! -x $BENCH ]]; then
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$1" --target gatekeep kexctl gatekeep-bench
  fi
}

gk_start() {
  export KEX_ROOT=$1/kex
  mkdir -p "$KEX_ROOT"
  printf '[WatchDog]\nAutoRestart=0\n' > "$KEX_ROOT/Gatekeep.ini"
  GPORT=$(gk_free_port)
  printf 'benchpw\n' | "$KEXCTL" init --id bench --password - >/dev/null
  printf 'gkpw\n' | "$KEXCTL" server config --auth-id gatekeep --auth-password - --port "$GPORT" --secure "$2" \
    --auto-startup on >/dev/null
  if [[ ${4:-} == window ]]; then
    "$GATEKEEP" --no-autorun 2>"$1/gatekeep.log" &
  else
    "$GATEKEEP" --headless --no-autorun 2>"$1/gatekeep.log" &
  fi
  SERVER=$!
  for _ in $(seq 200); do "$KEXCTL" server status 2>/dev/null | grep -q '"listening":true' && break; sleep 0.1; done
  if ! "$KEXCTL" server status 2>/dev/null | grep -q '"listening":true'; then
    echo "the server did not start listening:" >&2
    cat "$1/gatekeep.log" >&2
    return 1
  fi
  "$KEXCTL" server client add-many --pattern 'bench-%05d' --count "$3" --type emap >/dev/null
}

gk_stop() {
  if [[ -n ${SERVER:-} ]]; then
    kill -TERM "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
    SERVER=
  fi
}
