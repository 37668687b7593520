#!/usr/bin/env python3
"""Chooses the tests of scripts/test.sh's race pass and how often they run.

    race_tests.py BUILD JOBS BUDGET MAX_COST OUT [SUITE]

Reads CTest's cost file (each test's time in the suite's pass just run) and the
build's test list, and writes OUT in the form `ctest -I OUT` takes: the numbers of
the chosen tests. Prints one line, "REPEATS CHOSEN CANDIDATES": how many times
each chosen test runs, how many were chosen, and of how many candidates.

Candidates are the tests that are not validation runs (label "validation"), are
among the numbers of SUITE (a `ctest -I` file, scripts/suite_tests.py: the tests the
suite's pass ran) when it is given, and took at most MAX_COST seconds. Their time is estimated as the sum of their costs
spread over JOBS. When three runs of every candidate fit in BUDGET seconds, all
run up to three times; otherwise the cheapest candidates that fit once in
BUDGET run once: cheap tests are most of the suite by count, and each of them
is a chance for two tests to meet on a file, a folder or a port.
"""

import re
import subprocess
import sys

TEST_LINE = re.compile(r"^\s*Test\s+#(\d+): (.+?)\s*$")


def listed(build, *args):
    """(number, name) of each test `ctest -N` lists."""
    out = subprocess.run(["ctest", "--test-dir", build, "-N", *args],
                         check=True, capture_output=True, text=True).stdout
    return [(int(m.group(1)), m.group(2)) for m in map(TEST_LINE.match, out.splitlines()) if m]


def costs(build):
    """Each test's cost from the last run; the file ends its list at '---'."""
    path = f"{build}/Testing/Temporary/CTestCostData.txt"
    found = {}
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.strip() == "---":
                    break
                fields = line.split()
                if len(fields) == 3:
                    found[fields[0]] = float(fields[2])
    except FileNotFoundError:
        pass
    return found


def numbers_in(path):
    """The test numbers of a `ctest -I` file written as "0,0,0,n,n,...": all of them."""
    with open(path, encoding="utf-8") as f:
        return {int(n) for n in f.read().strip().split(",")[3:] if n}


def main():
    if len(sys.argv) not in (6, 7):
        sys.exit(__doc__)
    build, jobs, budget, max_cost, out = sys.argv[1:6]
    ran = numbers_in(sys.argv[6]) if len(sys.argv) == 7 else None
    jobs, budget, max_cost = max(1, int(jobs)), float(budget), float(max_cost)

    validation = {name for _, name in listed(build, "-L", "^validation$")}
    cost = costs(build)
    # A test missing from the cost file has not run yet: count it as a second.
    candidates = [(cost.get(name, 1.0), number) for number, name in listed(build)
                  if name not in validation and (ran is None or number in ran)
                  and cost.get(name, 1.0) <= max_cost]

    total = sum(c for c, _ in candidates)
    if 3 * total / jobs <= budget:
        repeats, chosen = 3, [n for _, n in candidates]
    else:
        repeats, chosen, spent = 1, [], 0.0
        for c, n in sorted(candidates):
            if (spent + c) / jobs > budget:
                break
            spent += c
            chosen.append(n)

    with open(out, "w", encoding="utf-8") as f:
        f.write("0,0,0," + ",".join(str(n) for n in sorted(chosen)) + "\n")
    print(repeats, len(chosen), len(candidates))


if __name__ == "__main__":
    main()
