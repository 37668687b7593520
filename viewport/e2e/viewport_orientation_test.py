#!/usr/bin/python3
"""End-to-end test of pictures on the screen, inside a virtual X server:
viewport_orientation_test.py PROGRAM

The program shows an upright "L" over a blue backdrop: rendered by the 3D viewport
(viewport_e2e --letter, the letter seen head-on) and as a picture in a picture window's
canvas (viewport_e2e --picture). The screen is captured with ImageMagick's import from
the X server, that is what the user sees after the swapchain presented it, and the
letter is judged there: its wide foot along the bottom, its narrow bar at the top left.
An upside-down picture shows a "Gamma" (wide at the top); a mirrored one puts the bar
on the right. The program renders on the software device, so the test captures until
the letter shows (or a deadline)."""

import sys
import time

import e2e_app

PROGRAM = sys.argv[1]
# Bounds on the waits, each failing with a message: the first report, the letter showing.
RENDER_DEADLINE = 100.0
LETTER_DEADLINE = 60.0


class App(e2e_app.App):
    def __init__(self, *flags):
        super().__init__(PROGRAM, *flags)


capture = e2e_app.capture


def letter_pixels(rows):
    """Pixels that differ from the blue backdrop, inside the viewport's middle (clear of
    its tool bar and the progress wheel), as a set of (column, row)."""
    h, w = len(rows), len(rows[0])
    backdrop = rows[h // 2][4]
    found = set()
    for j in range(h // 6, h - h // 20):
        for i in range(w // 20, w - w // 20):
            p = rows[j][i]
            if sum(abs(p[c] - backdrop[c]) for c in range(3)) > 60:
                found.add((i, j))
    return found


def judge(found):
    """None when the letter stands upright, else what is wrong."""
    if len(found) < 500:
        return 'only %d letter pixels' % len(found)
    xs = [p[0] for p in found]
    ys = [p[1] for p in found]
    left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)
    width, height = right - left + 1, bottom - top + 1
    # The letter is as high as it is wide (100 by 100 units).
    if not 0.8 < width / height < 1.25:
        return 'the letter spans %d x %d pixels' % (width, height)
    band = max(2, height // 8)

    def extent(first, last):
        cols = [p[0] for p in found if first <= p[1] <= last]
        return (min(cols), max(cols), len(cols) / (last - first + 1)) if cols else (None, None, 0)

    top_left, top_right, top_run = extent(top, top + band)
    foot_left, foot_right, foot_run = extent(bottom - band, bottom)
    seen = ('letter %d,%d %dx%d: top rows cover %.0f pixels at %s..%s, bottom rows %.0f at %s..%s'
            % (left, top, width, height, top_run, top_left, top_right, foot_run, foot_left, foot_right))
    if seen != judge.last:
        print(seen, flush=True)
        judge.last = seen
    # The foot (the whole width) is at the bottom, the bar (a fifth of it) at the top left.
    if not foot_run > 0.8 * width:
        return 'the bottom rows are not the foot (%.0f of %d pixels)' % (foot_run, width)
    if not top_run < 0.35 * width:
        return 'the top rows are wider than the bar (%.0f of %d pixels)' % (top_run, width)
    if top_right is None or top_right > left + 0.35 * width:
        return 'the bar is not at the left'
    return None


judge.last = None


def case(flag):
    """None when the letter stands upright, else what is wrong."""
    judge.last = None
    app = App(flag)
    try:
        report = app.wait(lambda r: r.get('rendered') == 1 and 'viewport' in r, RENDER_DEADLINE)
        if report is None:
            return 'the viewport never rendered'
        origin = app.window_origin(30)
        if origin is None:
            return 'no window of the program'
        vx, vy, vw, vh = report['viewport']
        x, y = origin[0] + vx, origin[1] + vy
        problem = 'no capture'
        end = time.time() + LETTER_DEADLINE
        while time.time() < end:
            rows = capture(x, y, vw, vh)
            if rows is not None:
                problem = judge(letter_pixels(rows))
                if problem is None:
                    return None
                # The first frames may come before the shaders: capture again until the
                # letter is all there or the deadline passes.
            time.sleep(1.0)
        return problem
    finally:
        app.stop()


failures = 0
for flag, what in (('--letter', 'the 3D viewport'), ('--picture', 'the picture window')):
    problem = case(flag)
    print('%s: %s' % (what, 'the letter stands upright' if problem is None else 'FAIL: ' + problem), flush=True)
    failures += problem is not None
sys.exit(1 if failures else 0)
