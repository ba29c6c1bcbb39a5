#!/usr/bin/env bash
# Pictures of the account library's dialogs for docs/images, taken on a
# private X server with the library's own English texts.
#   scripts/keyledger-dialog-screenshots.sh [build folder]   (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build/test}
cmake --build "$BUILD_DIR" --target keyledger-dialog-screenshots
export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$BUILD_DIR/keyledger/qt/keyledger-dialog-screenshots" docs/images
