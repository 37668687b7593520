#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite,
# then runs the core tests again under AddressSanitizer and UBSan.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
jobs="$(nproc)"

build="${LANTRIX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C "$build" -j "$jobs"

asan="${LANTRIX_ASAN_BUILD_DIR:-$root/build-asan}"
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLANTRIX_SANITIZE=ON -DLANTRIX_ONLY_CORE=ON
ninja -C "$asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$asan" -j "$jobs" --output-on-failure --timeout 300

# The full suite last, so its summary closes the output.
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300
