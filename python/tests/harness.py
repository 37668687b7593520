"""Checks for the headless script tests: collect failures, write them as JSON to the
file named by the first argument, then end the program."""
import json
import struct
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


def write_tga(path, width, height, pixel):
    """An uncompressed 32-bit TGA, rows from the top; pixel(x, y) gives (r, g, b, a)."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            body += bytes((b, g, r, a))
    with open(path, "wb") as out:
        out.write(header + body)


def run(main):
    """Runs main(checks) and ends the program whatever happens."""
    checks = Checks()
    try:
        main(checks)
    except BaseException:
        checks.failures.append("uncaught: " + traceback.format_exc())
    finally:
        finish(checks)
