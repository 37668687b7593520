#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite,
# then runs the core tests again under AddressSanitizer and UBSan, and the whole
# suite once more, each test up to three times in parallel, to catch tests that race.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
jobs="$(nproc)"

build="${LANTRIX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTRIX_WERROR=ON
ninja -C "$build" -j "$jobs"

asan="${LANTRIX_ASAN_BUILD_DIR:-$root/build-asan}"
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLANTRIX_SANITIZE=ON -DLANTRIX_ONLY_CORE=ON -DLANTRIX_WERROR=ON
ninja -C "$asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$asan" -j "$jobs" --output-on-failure --timeout 300

# The full suite last, so its summary closes the output.
first_start=$SECONDS
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300
first=$((SECONDS - first_start))

# Races between tests (shared files, fixed names) show only when tests run side by
# side, and not every time: run the whole suite again in parallel, each test up to
# three times. A test that fails once here is a defect, not noise. This costs about
# three times the pass above (22 s on 2 cores in December 2026); once the suite
# grows so that three runs exceed LANTRIX_REPEAT_BUDGET seconds (15 minutes by
# default, to keep CI's clean build plus tests within its limit) it runs once.
budget="${LANTRIX_REPEAT_BUDGET:-900}"
repeats=3
if [ $((first * 3)) -gt "$budget" ]; then repeats=1; fi
echo "test.sh: the suite took ${first}s; running it again in parallel, each test up to ${repeats} times"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 --repeat "until-fail:${repeats}"
