#!/usr/bin/env python3
"""Writes scripts/test-costs.txt from a build's CTest cost file.

    seed_test_costs.py BUILD [MIN_SECONDS]

CTest starts the tests it knows to be long first, from the cost file of the build's
last run (Testing/Temporary/CTestCostData.txt). A fresh build, as in CI, has none, so
CTest starts the tests in the order it lists them, and a minute-long window test
listed last ends the suite a minute after everything else. scripts/test.sh copies
the seed into a build without a cost file: the tests of the build's registered list
that took at least MIN_SECONDS (2 by default) in BUILD's last runs, with their
times. Only the order comes from it; the suite's pass writes the real costs.
"""

import json
import os
import subprocess
import sys


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = sys.argv[1]
    least = float(sys.argv[2]) if len(sys.argv) == 3 else 2.0
    shown = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                           check=True, capture_output=True, text=True).stdout
    registered = {test["name"] for test in json.loads(shown)["tests"]}
    rows = []
    with open(os.path.join(build, "Testing", "Temporary", "CTestCostData.txt"), encoding="utf-8") as f:
        for line in f:
            if line.strip() == "---":
                break
            fields = line.split()
            if len(fields) == 3 and fields[0] in registered and float(fields[2]) >= least:
                rows.append((float(fields[2]), fields[0]))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "test-costs.txt")
    with open(out, "w", encoding="utf-8") as f:
        for cost, name in sorted(rows, key=lambda r: (-r[0], r[1])):
            f.write(f"{name} 1 {cost:.1f}\n")
        f.write("---\n")
    print(f"{len(rows)} tests of at least {least} s written to {out}")


if __name__ == "__main__":
    main()
