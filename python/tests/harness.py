"""Checks for the headless script tests: collect failures, write them as JSON to the
file named by the first argument, then end the program."""
import json
import shutil
import struct
import sys
import tempfile
import traceback
import zlib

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


# The folders scratch_folder() made, removed when the run ends: the program's quit
# ends the interpreter without running its exit handlers.
_scratch = []


def scratch_folder():
    """A new temporary folder of this run's own, removed when the run ends."""
    folder = tempfile.mkdtemp(prefix="qorv-test-")
    _scratch.append(folder)
    return folder


def finish(checks):
    try:
        with open(sys.argv[1], "w", encoding="utf-8") as out:
            json.dump({"failures": checks.failures}, out)
    finally:
        for folder in _scratch:
            shutil.rmtree(folder, ignore_errors=True)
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


def png_pixel(path, x, y):
    """The RGB(A) bytes of one pixel of an 8-bit PNG and the image's size."""
    rows, size, channels = png_rows(path)
    return tuple(rows[y][x * channels:(x + 1) * channels]), size


def png_rows(path):
    """The rows of an 8-bit PNG without filters other than those zlib undoes (enough for
    the maps the program writes: unfiltered or filter type 0-4), its size and its
    channel count; read once for scripts that look at many pixels."""
    with open(path, "rb") as f:
        data = f.read()
    pos, chunks, ihdr = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks += body
        pos += 12 + length
    width, height, depth, colour = ihdr[0], ihdr[1], ihdr[2], ihdr[3]
    channels = {2: 3, 6: 4, 0: 1, 4: 2}[colour]
    stride = width * channels
    raw = zlib.decompress(chunks)
    rows, prev = [], bytearray(stride)
    for r in range(height):
        kind, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return rows, (width, height), channels


def run(main):
    """Runs main(checks) and ends the program whatever happens."""
    checks = Checks()
    try:
        main(checks)
    except BaseException:
        checks.failures.append("uncaught: " + traceback.format_exc())
    finally:
        finish(checks)
