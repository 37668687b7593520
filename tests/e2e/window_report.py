"""The program's window report for window runs of the real program: with
LANTRIX_WINDOW_REPORT naming a file, lantrix keeps there one JSON object of the
rectangles [x, y, w, h] (root pixels, top left) of what its shown windows hold:
"frame:TITLE", "close:TITLE", "menu:CAPTION", "row:NAME", "expander:NAME", "tool:NAME",
"well:CAPTION", "button:CAPTION", "profile:N", "list:CAPTION", "slider:CAPTION",
"outline", "canvas" and "viewport" (a name met again gets "#2", "#3", ...). Scripts press where the program lays a thing out."""

import json
import time


def read(path):
    """The report as a dict; {} while there is none (it is replaced whole, never half)."""
    try:
        with open(path, encoding='utf-8') as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def centre(rect, dx=0.5, dy=0.5):
    x, y, w, h = rect
    return x + int(w * dx), y + int(h * dy)


def inside(rect, box):
    """Whether the rectangle's centre lies in the box."""
    x, y = centre(rect)
    return box[0] <= x < box[0] + box[2] and box[1] <= y < box[1] + box[3]


def find(report, name, within=None):
    """The rectangle named `name` (or its "#2", "#3", ... namesakes), the first whose
    centre lies inside the rectangle named `within` when that is given; None when none."""
    box = report.get(within) if within else None
    if within and not box:
        return None
    for key, rect in report.items():
        if key == name or (key.startswith(name + '#') and key[len(name) + 1:].isdigit()):
            if box is None or inside(rect, box):
                return rect
    return None


def wait(path, test, seconds):
    """The first report for which test(report) is true within the time, else None."""
    end = time.time() + seconds
    while True:
        report = read(path)
        if test(report):
            return report
        if time.time() >= end:
            return None
        time.sleep(0.1)
