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
# tables only for debug information. The precompiled GoogleTest header
# (LANTRIX_PCH) is on in every build, CI's and developers' alike; named here too, for
# a build folder configured before it was.
levers=(-DLANTRIX_LINKER=auto -DLANTRIX_DEBUG_INFO=lines -DLANTRIX_PCH=ON)
build="${LANTRIX_BUILD_DIR:-$root/build}"
# The benchmarks are built, not run, so that they keep compiling and linking.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTRIX_WERROR=ON "${levers[@]}" -DLANTRIX_BENCH=ON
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

# Races between tests (shared files, fixed names, one test reading what another
# writes) show only when tests run side by side, and not every time: run the suite
# again in parallel, each test up to three times. A test that fails once here is a
# defect, not noise. Not every test is repeated, so that the pass fits its budget:
# - the validation runs (label "validation") run once: each runs in one process the
#   cases the suite has just run one by one, and spends its time in the layer's checks;
# - a test that took more than LANTRIX_REPEAT_MAX_COST seconds (20 by default) in the
#   pass above runs once: the few heavy device tests (shader compiles, pipelines on
#   the CPU driver) cost about as much as all the others together (December 2026),
#   and they ran beside others in the pass above.
# Every other test, each of the suite's cases among them, runs up to three times.
# CTest's cost file (Testing/Temporary/CTestCostData.txt) holds each test's time from
# the pass above. When the repeated tests would still take longer than
# LANTRIX_REPEAT_BUDGET seconds (15 minutes by default, to keep CI's clean build plus
# tests within its limit), they run once.
budget="${LANTRIX_REPEAT_BUDGET:-900}"
max_cost="${LANTRIX_REPEAT_MAX_COST:-20}"
costs="$build/Testing/Temporary/CTestCostData.txt"
[ -f "$costs" ] || : > "$costs"
heavy="$(mktemp)"
trap 'rm -f "$summary" "$heavy"' EXIT
# The tests over the limit, one name a line.
awk -v max="$max_cost" '$0 == "---" { exit } NF == 3 && $3 + 0 > max + 0 { print $1 }' "$costs" > "$heavy"
# Seconds of the repeated tests' one run each, spread over the jobs.
repeat_cost="$(awk -v max="$max_cost" -v jobs="$jobs" '$0 == "---" { exit }
  NF == 3 && $3 + 0 <= max + 0 { sum += $3 } END { printf "%d", sum / jobs }' "$costs")"
repeats=3
if [ $((repeat_cost * 3)) -gt "$budget" ]; then repeats=1; fi
exclude=()
if [ -s "$heavy" ]; then
  exclude=(-E "$(sed -E 's#[][\\.^$*+?(){}|]#\\&#g; s#.*#^&$#' "$heavy" | paste -sd '|')")
fi
echo "test.sh: the suite took ${first}s; running it again in parallel, each test up to ${repeats} times," \
  "but the validation runs and the $(wc -l < "$heavy") tests over ${max_cost}s"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300 --repeat "until-fail:${repeats}" \
  -LE '^validation$' "${exclude[@]}"
stage_done repeat

echo "test.sh: time per stage"
printf '  %s\n' "${times[@]}"
count="$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$summary" | tail -n 1)"
echo "test.sh: ${count:-0} passed, 0 failed"
