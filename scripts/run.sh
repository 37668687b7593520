#!/usr/bin/env bash
# Installs what is missing, builds Lantrix and runs the main job headless on
# built-in defaults. Extra arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
# The compiler CI builds with (scripts/test.sh); CC and CXX in the environment win.
if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null 2>&1; then
  export CC=clang CXX=clang++
fi
build="${LANTRIX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C "$build" lantrix
exec "$build/bin/lantrix" -headless "$@"
