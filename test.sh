#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test.
# Exits non-zero on any failure. Build folder: $KEX_BUILD_DIR or build/test.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh

BUILD_DIR=${KEX_BUILD_DIR:-build/test}
WERROR=OFF
if [[ -n "${CI:-}" ]]; then
  WERROR=ON
fi

cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKEX_WERROR="$WERROR" \
  -DKEX_SANITIZE="${KEX_SANITIZE:-}"
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
# Every test makes its own temporary data root, so they run side by side.
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 300
# The frame fuzzer, bounded (a few seconds after its first build).
scripts/fuzz.sh "${KEX_FUZZ_SECONDS:-5}"
