#!/usr/bin/env bash
# Installs what is missing, builds Lantrix and runs the main job headless on
# built-in defaults. Extra arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="${LANTRIX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C "$build" lantrix
exec "$build/bin/lantrix" -headless "$@"
