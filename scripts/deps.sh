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
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
