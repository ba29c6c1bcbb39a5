#!/usr/bin/env bash
# Pictures of the server console's dialogs for docs/images (Client
# Information for a DVR and an EMap server, Server Setup, the IP White List,
# Log Setup, the notification window), taken on a private X server with
# sample data.
#   scripts/gatekeep-dialog-screenshots.sh [build folder]   (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build/test}
cmake --build "$BUILD_DIR" --target gatekeep-dialog-screenshots
export XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
xvfb-run -a -s "-screen 0 1024x768x24" \
  "$BUILD_DIR/gatekeep/qt/gatekeep-dialog-screenshots" docs/images
