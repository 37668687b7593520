#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite,
# then runs the core tests again under AddressSanitizer and UBSan, and the whole
# suite once more, each test up to three times in parallel, to catch tests that race.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

# Each stage's time, printed at the end so a slow stage shows at once.
times=()
stage_start=$SECONDS
stage_done() {
  times+=("$(printf '%-8s %5ds' "$1" $((SECONDS - stage_start)))")
  stage_start=$SECONDS
}

bash "$root/scripts/install-deps.sh"
stage_done install

# CI's build levers (README, "Build time"): mold (the default when installed) and line
# tables only for debug information. The precompiled GoogleTest header stays off
# until developer builds use it too: with it, g++ 12 warns falsely in some test
# files, and a file that builds cleanly on a developer's machine must build in CI.
levers=(-DLANTRIX_LINKER=auto -DLANTRIX_DEBUG_INFO=lines)
build="${LANTRIX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTRIX_WERROR=ON "${levers[@]}"
ninja -C "$build" -j "$jobs"
stage_done build

asan="${LANTRIX_ASAN_BUILD_DIR:-$root/build-asan}"
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLANTRIX_SANITIZE=ON -DLANTRIX_ONLY_CORE=ON -DLANTRIX_WERROR=ON "${levers[@]}"
ninja -C "$asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$asan" -j "$jobs" --output-on-failure --timeout 300
stage_done asan

# The full suite; its count closes the output after the stage times.
first_start=$SECONDS
summary="$(mktemp)"
trap 'rm -f "$summary"' EXIT
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 | tee "$summary"
first=$((SECONDS - first_start))
stage_done suite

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
stage_done repeat

echo "test.sh: time per stage"
printf '  %s\n' "${times[@]}"
count="$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$summary" | tail -n 1)"
echo "test.sh: ${count:-0} passed, 0 failed"
