#!/usr/bin/env python3
"""Chooses the tests of scripts/test.sh's suite pass.

    suite_tests.py BUILD OUT

Writes OUT in the form `ctest -I OUT` takes: the numbers of every test of the build
except the cases that a validation run (label "validation") already runs. Prints one
line, "CHOSEN ALL GROUPED": how many tests the suite runs, how many the build has,
and how many cases it leaves to the validation runs.

A device test case registered on its own starts its own process, and each process
makes its device and compiles its pipelines on the CPU driver again: most of such a
case's time. A validation run runs the same cases of its group one after another in
one process, under the validation layer, checking each case's assertions as well as
the layer's messages. Running those cases on their own too would check them twice, at
a third of the suite's time (December 2026). They stay registered one by one, so that
`ctest -R` runs a single case while developing.
"""

import json
import os
import subprocess
import sys


def listed_cases(command, cwd, environment):
    """The "Suite.Case" names a test program's command would run."""
    env = dict(os.environ)
    for entry in environment:
        key, _, value = entry.partition("=")
        env[key] = value
    # Listing makes no device: no layer needs to load for it.
    env.pop("VK_INSTANCE_LAYERS", None)
    out = subprocess.run(command + ["--gtest_list_tests"], cwd=cwd, env=env,
                         capture_output=True, text=True, check=True).stdout
    suite, cases = "", []
    for line in out.splitlines():
        if not line.strip():
            continue
        if line.startswith(" "):
            cases.append(suite + line.split()[0])
        elif line.rstrip().split()[0].endswith("."):
            suite = line.split()[0]
    return cases


def case_of(test):
    """The one case a test runs: its filter where it names one, else its name.

    A parameterised case's test name carries its parameter, which need not be the
    index GoogleTest lists it under (Values(1, 2) lists /0 and /1)."""
    for arg in test.get("command") or []:
        if arg.startswith("--gtest_filter="):
            case = arg[len("--gtest_filter="):]
            if not any(c in case for c in "*?:-"):
                return case
    return test["name"]


def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, out = sys.argv[1:]
    shown = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                           check=True, capture_output=True, text=True).stdout
    tests = json.loads(shown)["tests"]

    # Cases are matched by program and name: two programs may hold equal names.
    grouped = set()
    for test in tests:
        props = properties(test)
        if "validation" not in props.get("LABELS", []):
            continue
        program = test["command"][0]
        for case in listed_cases(test["command"], props.get("WORKING_DIRECTORY", build),
                                 props.get("ENVIRONMENT", [])):
            grouped.add((program, case))

    # CTest numbers its tests in the order it lists them.
    chosen = [number for number, test in enumerate(tests, start=1)
              if ((test.get("command") or [""])[0], case_of(test)) not in grouped]
    with open(out, "w", encoding="utf-8") as f:
        f.write("0,0,0," + ",".join(str(n) for n in chosen) + "\n")
    print(len(chosen), len(tests), len(tests) - len(chosen))


if __name__ == "__main__":
    main()
