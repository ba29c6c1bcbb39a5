#!/usr/bin/env bash
# kexctl end to end: each command is a process of its own, so the shared
# store is gone between commands and every command reloads the saved copy.
set -euo pipefail
KEXCTL=$1
export KEX_ROOT=$(mktemp -d)
trap 'rm -rf "$KEX_ROOT"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$KEXCTL" init --id admin --password secret --hint "first admin" || fail "init"
"$KEXCTL" init --id other --password x 2>/dev/null && fail "second init was accepted"
"$KEXCTL" login admin secret || fail "login after init"
echo "op-secret" | "$KEXCTL" account add operator --password - --level power || fail "add"
err=$("$KEXCTL" login operator wrong 2>&1 >/dev/null) && fail "wrong password accepted"
[[ "$err" == "PW_ERROR_PASSWORD" ]] || fail "expected PW_ERROR_PASSWORD, got '$err'"
printf 'op-secret\nnew-secret\n' | "$KEXCTL" account passwd operator --old - --new - || fail "passwd"
"$KEXCTL" login operator new-secret --app 3 || fail "login with the new password"
json=$("$KEXCTL" privilege operator new-secret --app 1 --json) || fail "privilege"
[[ "$json" == *'"fn":61439'* ]] || fail "power user page 1 defaults, got $json"
list=$("$KEXCTL" account list --json)
[[ "$list" == *'"id":"operator","level":7'* ]] || fail "list: $list"
"$KEXCTL" option case-sensitive on || fail "option on"
"$KEXCTL" login ADMIN secret 2>/dev/null && fail "case-sensitive IDs ignored"
"$KEXCTL" option case-sensitive off || fail "option off"
"$KEXCTL" login ADMIN SECRET || fail "case-insensitive login"
"$KEXCTL" account remove operator || fail "remove"
err=$("$KEXCTL" login operator new-secret 2>&1 >/dev/null) && fail "removed account logged in"
[[ "$err" == "PW_ERROR_PASSWORD" ]] || fail "expected PW_ERROR_PASSWORD after remove, got '$err'"
rc=0; "$KEXCTL" frobnicate 2>/dev/null || rc=$?
[[ $rc -eq 2 ]] || fail "bad usage exit status $rc"
echo "1 passed, 0 failed"
