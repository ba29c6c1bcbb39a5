#!/usr/bin/env bash
# kexctl end to end: DVRs, groups, restricted accounts, a backup carried to a
# fresh data root, safe-mode tokens.
set -euo pipefail
KEXCTL=$1
ONE=$(mktemp -d)
TWO=$(mktemp -d)
OUT=$(mktemp -d)
trap 'rm -rf "$ONE" "$TWO" "$OUT"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export KEX_ROOT=$ONE
"$KEXCTL" init --id admin --password secret || fail "init"
"$KEXCTL" dvr add gate || fail "dvr add gate"
"$KEXCTL" dvr add yard || fail "dvr add yard"
"$KEXCTL" dvr add dock || fail "dvr add dock"
"$KEXCTL" dvr add gate 2>/dev/null && fail "a DVR name taken twice"
"$KEXCTL" dvr rename dock pier || fail "dvr rename"
"$KEXCTL" group add outside --dvr gate,yard || fail "group add"
"$KEXCTL" group add OUTSIDE --dvr pier 2>/dev/null && fail "a group name taken twice"
groups=$("$KEXCTL" group list --json)
[[ "$groups" == '{"groups":[{"name":"outside","number":0,"members":[0,1]}]}' ]] || fail "group list: $groups"
"$KEXCTL" account add guard --password g-pw --level user --group outside || fail "add guard"
"$KEXCTL" account add docker --password d-pw --level power --dvr pier || fail "add docker"
"$KEXCTL" check guard g-pw --app 1 --bits 1 --dvr gate || fail "guard on gate"
"$KEXCTL" check guard g-pw --app 1 --bits 1 --dvr pier 2>/dev/null && fail "guard on pier"
"$KEXCTL" check docker d-pw --app 1 --bits 1 --dvr pier || fail "docker on pier"
list=$("$KEXCTL" dvr list --json)
[[ "$list" == *'"name":"pier"'* ]] || fail "dvr list: $list"
"$KEXCTL" backup export "$OUT" || fail "backup export"
[[ -s "$OUT/BackPass.bin" ]] || fail "no BackPass.bin"

export KEX_ROOT=$TWO
echo "fedcba9876543210fedcba9876543210" > "$TWO/machine-id"
"$KEXCTL" init --id other --password x || fail "init of the second root"
"$KEXCTL" backup import "$OUT" 2>/dev/null && fail "import without --yes"
"$KEXCTL" backup import "$OUT" --yes || fail "backup import"
"$KEXCTL" login admin secret || fail "admin after import"
"$KEXCTL" check docker d-pw --app 1 --bits 1 --dvr pier || fail "docker after import"
err=$("$KEXCTL" login docker d-pw 2>&1 >/dev/null) && fail "a DVR-restricted account logged in locally"
[[ "$err" == "PW_ERROR_DISABLED" ]] || fail "restricted local login: '$err'"
"$KEXCTL" login other x 2>/dev/null && fail "the replaced store's account survived"
"$KEXCTL" check guard g-pw --app 1 --bits 1 --dvr yard || fail "guard's group after import"
list=$("$KEXCTL" dvr list)
[[ "$list" == *pier* && "$list" == *gate* ]] || fail "DVRs after import: $list"
"$KEXCTL" dvr remove yard || fail "dvr remove"
"$KEXCTL" check guard g-pw --app 1 --bits 1 --dvr gate || fail "guard keeps gate"

"$KEXCTL" token export "$OUT/Token.smt" --code 1234 || fail "token export"
"$KEXCTL" token verify "$OUT/Token.smt" --code 1234 || fail "token verify"
err=$("$KEXCTL" token verify "$OUT/Token.smt" --code 9999 2>&1 >/dev/null) && fail "wrong code accepted"
[[ "$err" == "PW_ERROR_PASSWORD" ]] || fail "wrong code: '$err'"
export KEX_ROOT=$ONE
echo "0123456789abcdef0123456789abcdef" > "$ONE/machine-id"
err=$("$KEXCTL" token verify "$OUT/Token.smt" --code 1234 2>&1 >/dev/null) && fail "token of another machine accepted"
[[ "$err" == "PW_ERROR_NO_ACCOUNT" ]] || fail "other machine: '$err'"
echo "1 passed, 0 failed"
