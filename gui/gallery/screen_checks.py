"""Measurements of the real screen for the gallery's end-to-end tests, with ImageMagick.

shot() takes the X server's root window; the other functions read rectangles of a
shot in top-left screen pixels, [x, y, w, h] as the gallery reports them. Colours are
8-bit (r, g, b)."""

import os
import subprocess
import time

CONVERT, COMPARE, IMPORT = '/usr/bin/convert', '/usr/bin/compare', '/usr/bin/import'

# A shot's pixels, decoded once: a screen check reads dozens of rectangles of one shot,
# and a converter process that decodes the whole screen for each of them was most of a
# run's time. Keyed by the file's path, size and time, so a shot taken again under the
# same name is read anew.
_decoded = {}


def _screen(path):
    """The shot's (width, height, rgb bytes), or None when ImageMagick cannot read it."""
    info = os.stat(path)
    key = (path, info.st_size, info.st_mtime_ns)
    if _decoded.get(path, (None,))[0] != key:
        size = subprocess.run([CONVERT, path, '-format', '%w %h', 'info:'], check=True, capture_output=True,
                              timeout=30).stdout.split()
        raw = subprocess.run([CONVERT, path, '-depth', '8', 'rgb:-'], check=True, capture_output=True,
                             timeout=30).stdout
        w, h = int(size[0]), int(size[1])
        _decoded[path] = (key, (w, h, raw) if len(raw) == w * h * 3 else None)
    return _decoded[path][1]


def _inside(screen, x, y, w, h):
    return screen is not None and w > 0 and h > 0 and x >= 0 and y >= 0 and x + w <= screen[0] and y + h <= screen[1]


def shot(path):
    subprocess.run([IMPORT, '-window', 'root', path], check=True, timeout=30)
    _decoded.pop(path, None)
    return path


def inset(rect, by):
    x, y, w, h = rect
    return [x + by, y + by, w - 2 * by, h - 2 * by]


def differing(path, rect, color, fuzz='2%'):
    """Pixels of the rectangle farther than fuzz from the colour (ImageMagick's compare)."""
    x, y, w, h = [int(round(v)) for v in rect]
    screen = _screen(path)
    if _inside(screen, x, y, w, h) and fuzz.endswith('%'):
        # What compare counts with -fuzz on an 8-bit shot: a pixel differs when any
        # channel is farther than the fuzz share of full scale.
        limit = float(fuzz[:-1]) / 100.0 * 255.0
        want = [min(max(int(round(c)), 0), 255) for c in color]
        sw, raw = screen[0], screen[2]
        off = 0
        for row in range(y, y + h):
            start = (row * sw + x) * 3
            line = raw[start:start + w * 3]
            for i in range(0, w * 3, 3):
                if abs(line[i] - want[0]) > limit or abs(line[i + 1] - want[1]) > limit or \
                        abs(line[i + 2] - want[2]) > limit:
                    off += 1
        return off
    crop = subprocess.run([CONVERT, path, '-crop', '%dx%d+%d+%d' % (w, h, x, y), '+repage', 'png:-'],
                          check=True, capture_output=True, timeout=30).stdout
    spec = 'xc:rgb(%d,%d,%d)' % tuple(int(round(c)) for c in color)
    done = subprocess.run([COMPARE, '-metric', 'AE', '-fuzz', fuzz, 'png:-', '-size', '%dx%d' % (w, h), spec,
                           'null:'], input=crop, capture_output=True, timeout=30)
    try:
        return int(float(done.stderr.split()[0]))
    except (ValueError, IndexError):
        return w * h


def pixels(path, rect):
    """The rectangle's pixels, rows from the top, each a list of (r, g, b)."""
    x, y, w, h = [int(round(v)) for v in rect]
    screen = _screen(path)
    if _inside(screen, x, y, w, h):
        sw, raw = screen[0], screen[2]
        rows = []
        for row in range(y, y + h):
            start = (row * sw + x) * 3
            line = raw[start:start + w * 3]
            rows.append([tuple(line[i:i + 3]) for i in range(0, w * 3, 3)])
        return rows
    raw = subprocess.run([CONVERT, path, '-crop', '%dx%d+%d+%d' % (w, h, x, y), '+repage', '-depth', '8', 'rgb:-'],
                         check=True, capture_output=True, timeout=30).stdout
    return [[tuple(raw[(row * w + col) * 3:(row * w + col) * 3 + 3]) for col in range(w)] for row in range(h)]


def mean(colors):
    colors = list(colors)
    return tuple(sum(c[i] for c in colors) / max(len(colors), 1) for i in range(3))


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


class Checks:
    """A run's failed checks. While settled() measures, failed checks are held back: the
    shot may predate the frame that shows the change, so shots are taken until one shows
    nothing wrong or the time is up, and only the last shot's findings count."""

    def __init__(self, folder):
        self.folder = folder
        self.failures = []
        self.pending = None

    def check(self, condition, what):
        if not condition:
            if self.pending is not None:
                self.pending.append(what)
                return condition
            self.failures.append(what)
            print('FAIL: ' + what, flush=True)
        return condition

    def settled(self, measure, name, seconds=30):
        end = time.time() + seconds
        while True:
            self.pending = []
            measure(shot(os.path.join(self.folder, name)))
            found, self.pending = self.pending, None
            if not found or time.time() > end:
                break
            time.sleep(0.25)
        for what in found:
            self.check(False, what)
