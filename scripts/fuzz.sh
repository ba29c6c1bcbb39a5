#!/usr/bin/env bash
# Builds the frame fuzzer (gatekeep/protocol/frame_fuzz.cpp) with Clang,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in its own build
# folder and runs it for a bounded time, starting from the seed corpus.
# Exits non-zero on any finding; the input that caused it is kept in the
# build folder (crash-*, leak-*, timeout-*).
#
#   scripts/fuzz.sh [seconds]     default 5, or $KEX_FUZZ_SECONDS
#   build folder: $KEX_FUZZ_BUILD_DIR or build/fuzz
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_TO_RUN=${1:-${KEX_FUZZ_SECONDS:-5}}
BUILD_DIR=${KEX_FUZZ_BUILD_DIR:-build/fuzz}
SEEDS=gatekeep/protocol/fuzz_seeds

cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKEX_FUZZ=ON \
  -DKEX_SANITIZE=address,undefined \
  -DKEX_BUILD_TESTS=OFF \
  -DKEX_BUILD_BENCH=OFF \
  -DKEX_WERROR=OFF >/dev/null
cmake --build "$BUILD_DIR" --target kex_frame_fuzz

# New inputs go to a scratch corpus, never into the committed seeds.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT

"$BUILD_DIR/gatekeep/protocol/kex_frame_fuzz" \
  -max_total_time="$SECONDS_TO_RUN" \
  -artifact_prefix="$BUILD_DIR/" \
  -print_final_stats=1 \
  "$corpus" "$SEEDS"
