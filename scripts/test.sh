#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite,
# then runs the core tests again under AddressSanitizer and UBSan, and the whole
# suite once more, each test up to three times in parallel, to catch tests that race.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
# The suite's pass runs half as many tests again as there are cores (3 on CI's 2): a
# window run waits on its X server and on the frames it asks for, a short test on
# loading its program, and with one test a core the cores idled for part of the pass
# (pinned to two cores, cold shader caches: 895 s with two at once, 826 s with three,
# 848 s with four; 1,636, 1,529 and 1,643 CPU seconds, December 30). The build keeps one step a core: a third
# step on 2 cores cost nearly as much again in slower steps (786 s with two, 771 s with
# three, 1,388 and 1,478 CPU seconds).
test_jobs=$((jobs + (jobs + 1) / 2))

# Each stage's time, printed at the end so a slow stage shows at once.
times=()
stage_start=$SECONDS
stage_done() {
  times+=("$(printf '%-8s %5ds' "$1" $((SECONDS - stage_start)))")
  stage_start=$SECONDS
}

bash "$root/scripts/install-deps.sh"
stage_done install

# A build folder configured here for the first time compiles with clang (install-deps.sh
# installs it; g++ works as well, README "Build time"): at -O0 clang compiles a test batch
# in about half of g++'s time and a library's about as fast, and test batches are most of
# the build. A folder keeps the compiler it was configured with; CC and CXX in the
# caller's environment win.
if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null 2>&1; then
  export CC=clang CXX=clang++
fi

# CI's build levers (README, "Build time"): mold (the default when installed) and line
# tables only for debug information. The precompiled GoogleTest header
# (LANTRIX_PCH) is on in every build, CI's and developers' alike; named here too, for
# a build folder configured before it was.
levers=(-DLANTRIX_LINKER=auto -DLANTRIX_DEBUG_INFO=lines -DLANTRIX_PCH=ON)
build="${LANTRIX_BUILD_DIR:-$root/build}"
# The benchmarks are built, not run, so that they keep compiling and linking; on two
# cores (CI's floor) they are left out: their 80 CPU seconds would be 40 s of a cold run
# that must fit in 30 minutes, and every larger machine still builds them.
bench=ON
if [ "$jobs" -le 2 ]; then
  bench=OFF
fi
# Test files compile at -O0 (LANTRIX_TEST_OPTIMIZE), the few that compute references
# of their own at -O1: test files are most of the build's compile time. The libraries
# compile at -O1 (LANTRIX_LIBRARY_OPTIMIZE): a third less time, the suite as fast. The
# test files carry no debug information (LANTRIX_TEST_DEBUG_INFO): failures name their
# lines without it; the sanitizer lane below keeps it for its reports.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTRIX_WERROR=ON "${levers[@]}" \
  -DLANTRIX_TEST_OPTIMIZE=0 -DLANTRIX_LIBRARY_OPTIMIZE=1 -DLANTRIX_TEST_DEBUG_INFO=none -DLANTRIX_BENCH=$bench
ninja -C "$build" -j "$jobs"
stage_done build

asan="${LANTRIX_ASAN_BUILD_DIR:-$root/build-asan}"
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLANTRIX_SANITIZE=ON -DLANTRIX_ONLY_CORE=ON -DLANTRIX_WERROR=ON "${levers[@]}"
ninja -C "$asan" -j "$jobs"
# allocator_may_return_null: a request no memory can hold gets null, as from the C
# library's allocator, so that the code's own answer to it (the arrays' bad_alloc) is
# what the tests see, rather than the sanitizer ending the process.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$asan" -j "$jobs" --output-on-failure --timeout 300
stage_done asan

# The full suite; its count closes the output after the stage times. The device cases
# that a validation run holds run there only, one group to a process (scripts/suite_tests.py).
first_start=$SECONDS
summary="$(mktemp)"
suite="$(mktemp)"
trap 'rm -f "$summary" "$suite"' EXIT
# A fresh build has no record of its tests' times, so CTest would start them in the
# order it lists them, and a long window test listed last would end the pass late:
# the seed (scripts/seed_test_costs.py) names the long ones, which then start first.
costs="$build/Testing/Temporary/CTestCostData.txt"
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp "$root/scripts/test-costs.txt" "$costs"
fi
read -r suite_count all_count grouped <<< "$(/usr/bin/python3 "$root/scripts/suite_tests.py" "$build" "$suite")"
echo "test.sh: running ${suite_count} of the build's ${all_count} tests; ${grouped} device cases run inside their validation runs"
ctest --test-dir "$build" -j "$test_jobs" --output-on-failure --timeout 300 -I "$suite" | tee "$summary"
first=$((SECONDS - first_start))
stage_done suite

# Races between tests (shared files, fixed names, one test reading what another
# writes, ports) show only when tests run side by side, and not every time: run the
# suite's tests again, twice as many at once as there are cores. A test that fails
# once here is a defect, not noise. Not every test runs again, so that the pass fits
# its budget (scripts/race_tests.py chooses, from each test's time in the pass above):
# - only tests the pass above ran: not the validation runs (label "validation"), which
#   spend their time in the layer's checks, nor the device cases they hold;
# - nor does a test that took more than LANTRIX_REPEAT_MAX_COST seconds (20 by
#   default): the few heavy device tests (shader compiles, pipelines on the CPU
#   driver) cost about as much as all the others together (December 2026), and they
#   ran beside others in the pass above;
# - when all the others fit three times in LANTRIX_REPEAT_BUDGET seconds (180 by
#   default), each runs up to three times; otherwise the cheapest of them that fit
#   once in the budget run once. On 8 cores that is nearly every test; on 2 cores
#   (CI's floor) a smaller budget keeps a cold run within 30 minutes.
# On 2 cores (CI's floor) the pass gets 60 s, so that a cold run there stays within 30
# minutes (the cold 2-core run of December 19 took 1,880 s with 134 s of it here).
default_budget=180
if [ "$jobs" -le 2 ]; then
  default_budget=60
fi
budget="${LANTRIX_REPEAT_BUDGET:-$default_budget}"
max_cost="${LANTRIX_REPEAT_MAX_COST:-20}"
chosen="$(mktemp)"
trap 'rm -f "$summary" "$suite" "$chosen"' EXIT
# The costs are the tests' times in the pass above, run "$test_jobs" at once.
choice="$(/usr/bin/python3 "$root/scripts/race_tests.py" "$build" "$test_jobs" "$budget" "$max_cost" "$chosen" "$suite")"
read -r repeats count candidates <<< "$choice"
echo "test.sh: the suite took ${first}s; running ${count} of its ${candidates} tests up to ${max_cost}s" \
  "again side by side, each up to ${repeats} times"
if [ "$count" -gt 0 ]; then
  ctest --test-dir "$build" -j "$((jobs * 2))" --output-on-failure --timeout 300 --repeat "until-fail:${repeats}" \
    -I "$chosen"
fi
stage_done repeat

echo "test.sh: time per stage"
printf '  %s\n' "${times[@]}"
count="$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$summary" | tail -n 1)"
echo "test.sh: ${count:-0} passed, 0 failed"
