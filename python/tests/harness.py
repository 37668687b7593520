"""Checks for the headless script tests: collect failures, write them as JSON to the
file named by the first argument, then end the program."""
import json
import sys
import traceback

import qorv


class Checks:
    def __init__(self):
        self.failures = []

    def eq(self, name, got, want):
        if got != want:
            self.failures.append(f"{name}: got {got!r}, want {want!r}")

    def true(self, name, condition, detail=""):
        if not condition:
            self.failures.append(f"{name}: {detail}")

    def raises(self, name, exception, text, function):
        try:
            function()
        except exception as e:
            if text is not None and str(e) != text:
                self.failures.append(f"{name}: raised {str(e)!r}, want {text!r}")
        except BaseException as e:
            self.failures.append(f"{name}: raised {type(e).__name__}: {e}")
        else:
            self.failures.append(f"{name}: raised nothing")


def finish(checks):
    try:
        with open(sys.argv[1], "w", encoding="utf-8") as out:
            json.dump({"failures": checks.failures}, out)
    finally:
        qorv.quit()


def run(main):
    """Runs main(checks) and ends the program whatever happens."""
    checks = Checks()
    try:
        main(checks)
    except BaseException:
        checks.failures.append("uncaught: " + traceback.format_exc())
    finally:
        finish(checks)
