#!/usr/bin/python3
"""End-to-end test of the viewport guides on the screen, inside a virtual X server:
viewport_guides_test.py PROGRAM

viewport_e2e --letter --guides shows the upright "L" over a blue backdrop, selected, with
the selection highlight always on and the watermark at the lower-left corner, 0.2 of the
viewport's height (an image twice as wide as high). The screen is captured from the X
server and judged there:
- green highlight pixels lie on the letter, along its edges, and nowhere far from it
  (the highlight's colour, 147, 217, 61, reaches the screen through the viewport's
  display transform and its downsampling, so the test looks for a green-leaning colour
  unlike the grey letter and the blue backdrop);
- the watermark's plate darkens a rectangle against the left and bottom edges, 0.2 of
  the viewport's height high and twice that wide.
The program renders on the software device, so the test captures until both show (or a
deadline)."""

import sys
import time

import e2e_app

PROGRAM = sys.argv[1]
# Bounds on the waits, each failing with a message: the first report, the guides showing.
RENDER_DEADLINE = 100.0
GUIDES_DEADLINE = 60.0


def highlight_pixels(rows):
    """The pixels of the highlight's colour, as (column, row): green above red and well
    above blue, and bright."""
    return [(i, j) for j, row in enumerate(rows) for i, p in enumerate(row)
            if p[1] > p[0] + 8 and p[1] > p[2] + 30 and p[1] > 100]


def judge_highlight(rows):
    green = highlight_pixels(rows)
    if len(green) < 50:
        return 'only %d highlight pixels' % len(green)
    xs = [p[0] for p in green]
    ys = [p[1] for p in green]
    w, h = len(rows[0]), len(rows)
    # Around the letter in the middle of the view: not along the view's own edges.
    if min(xs) < w // 10 or max(xs) > w - w // 10 or min(ys) < h // 10 or max(ys) > h - h // 10:
        return 'highlight pixels from %d,%d to %d,%d reach the view\'s edges' % (min(xs), min(ys), max(xs), max(ys))
    # An outline, not a fill.
    if len(green) > 0.5 * (max(xs) - min(xs) + 1) * (max(ys) - min(ys) + 1):
        return 'the highlight fills the letter (%d pixels)' % len(green)
    # On the letter's own edges (a mask turned upside down outlines a shape over the
    # backdrop instead): the grey letter lies within 3 pixels of nearly every one.
    def grey(p):
        return p[0] > 100 and abs(p[0] - p[1]) < 12 and abs(p[1] - p[2]) < 24

    near = sum(1 for i, j in green
               if any(grey(rows[y][x]) for y in range(max(0, j - 3), min(h, j + 4))
                      for x in range(max(0, i - 3), min(w, i + 4))))
    if near < 0.9 * len(green):
        return 'only %d of %d highlight pixels lie by the letter' % (near, len(green))
    return None


def judge_watermark(rows):
    """The darkened rectangle in the lower-left corner, against the blue backdrop."""
    h, w = len(rows), len(rows[0])
    backdrop = rows[h // 2][w - 4]
    expected_h = int(h * 0.2)
    expected_w = 2 * expected_h

    def differs(i, j):
        p = rows[j][i]
        return sum(abs(p[c] - backdrop[c]) for c in range(3)) > 60

    # Along the row a quarter of the stamp up from the bottom, and the column a quarter in.
    row = h - 1 - expected_h // 4
    col = expected_w // 4
    across = [i for i in range(w // 2) if differs(i, row)]
    up = [j for j in range(h // 2, h) if differs(col, j)]
    if not across or not up:
        return 'no watermark in the lower-left corner'
    width, height = max(across) - min(across) + 1, max(up) - min(up) + 1
    if min(across) > 1 or max(up) < h - 2:
        return 'the watermark does not meet the left and bottom edges (%d.., ..%d)' % (min(across), max(up))
    if abs(width - expected_w) > 3 or abs(height - expected_h) > 3:
        return 'the watermark is %d x %d, wants %d x %d' % (width, height, expected_w, expected_h)
    return None


def main():
    app = e2e_app.App(PROGRAM, '--letter', '--guides')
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
        end = time.time() + GUIDES_DEADLINE
        while time.time() < end:
            rows = e2e_app.capture(x, y, vw, vh)
            if rows is not None:
                problem = judge_highlight(rows) or judge_watermark(rows)
                if problem is None:
                    return None
                # The first frames may come before the shaders: capture again until the
                # guides are all there or the deadline passes.
            time.sleep(1.0)
        return problem
    finally:
        app.stop()


problem = main()
print('guides: %s' % ('the highlight and the watermark show' if problem is None else 'FAIL: ' + problem), flush=True)
sys.exit(1 if problem else 0)
