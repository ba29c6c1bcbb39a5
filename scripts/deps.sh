#!/usr/bin/env bash
# Installs the Debian packages the suite builds and tests with. Idempotent:
# when every package is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential
  cmake
  ninja-build
  pkg-config
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libsqlite3-dev
  libssl-dev
  libsodium-dev
  libpugixml-dev
  zlib1g-dev
  libasio-dev
  libminiupnpc-dev
  sqlite3
  clang-14
  libclang-rt-14-dev
  qt6-base-dev
  libgl-dev
  qt6-qpa-plugins
  libqt6svg6
  xvfb
  xauth
  xdotool
  jq
  libldap-dev
  libsasl2-dev
  libsasl2-modules-gssapi-mit
  slapd
  ldap-utils
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  if [[ "$status" != "installed" ]]; then
    missing+=("$pkg")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "deps: installing ${missing[*]}" >&2
SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=(sudo)
  else
    echo "deps: missing packages (${missing[*]}) and no root rights to install them" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
# The directory tests start their own slapd; the package must neither
# configure nor start a system server.
echo "slapd slapd/no_configuration boolean true" | "${SUDO[@]}" debconf-set-selections
policy=/usr/sbin/policy-rc.d
own_policy=0
if [[ ! -e "$policy" ]]; then
  printf '#!/bin/sh\nexit 101\n' | "${SUDO[@]}" tee "$policy" >/dev/null
  "${SUDO[@]}" chmod 755 "$policy"
  own_policy=1
fi
cleanup() { if [[ $own_policy -eq 1 ]]; then "${SUDO[@]}" rm -f "$policy"; fi; }
trap cleanup EXIT
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
