#!/usr/bin/python3
"""End-to-end test of the marquee selection on the screen, inside a virtual X server:
viewport_marquee_test.py PROGRAM

viewport_e2e --letter --marquee shows the upright "L" head-on with the marquee selection
tool active and reports how many objects are selected. The letter is found on the
captured screen (grey over the blue backdrop); a drag with xdotool from beyond its
upper-left corner to beyond its lower-right one selects it, the same drag with Ctrl held
removes it and with Shift held adds it again; a Shift-drag over empty backdrop keeps it,
a plain one then leaves nothing selected. The program renders
on the software device, so the test captures until the letter shows (or a deadline)."""

import subprocess
import sys
import time

import e2e_app

PROGRAM = sys.argv[1]
# Bounds on the waits, each failing with a message.
RENDER_DEADLINE = 100.0
LETTER_DEADLINE = 60.0
SELECT_DEADLINE = 60.0


# The viewport's controls bar along its top edge is grey too.
BAR = 40


def letter_pixels(rows):
    """The grey letter's pixels as (column, row), below the controls bar."""
    return [(i, j) for j, row in enumerate(rows) if j >= BAR for i, p in enumerate(row)
            if p[0] > 100 and abs(p[0] - p[1]) < 12 and abs(p[1] - p[2]) < 24]


def letter_shaped(pixels):
    """A block at least 50 pixels each way, clear of the controls bar."""
    xs = [p[0] for p in pixels]
    ys = [p[1] for p in pixels]
    return min(ys) > BAR + 5 and max(xs) - min(xs) >= 50 and max(ys) - min(ys) >= 50


def xdotool(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


def drag(x0, y0, x1, y1, key=None):
    """A left drag, with the modifier key held throughout when one is given."""
    xdotool('mousemove', x0, y0)
    if key:
        xdotool('keydown', key)
    time.sleep(0.3)
    xdotool('mousedown', 1)
    for step in range(1, 11):
        xdotool('mousemove', x0 + (x1 - x0) * step // 10, y0 + (y1 - y0) * step // 10)
        time.sleep(0.1)
    xdotool('mouseup', 1)
    if key:
        time.sleep(0.3)
        xdotool('keyup', key)


def main():
    app = e2e_app.App(PROGRAM, '--letter', '--marquee')
    try:
        report = app.wait(lambda r: r.get('rendered') and 'selected' in r, RENDER_DEADLINE)
        if report is None:
            print('FAIL: no rendered view reported')
            return 1
        origin = app.window_origin(30)
        if origin is None:
            print('FAIL: no window')
            return 1
        vx, vy, vw, vh = report['viewport']
        sx, sy = origin[0] + vx, origin[1] + vy
        grey = []
        end = time.time() + LETTER_DEADLINE
        while time.time() < end:
            rows = e2e_app.capture(sx, sy, vw, vh)
            grey = letter_pixels(rows) if rows else []
            # Frames before the first render may show other greys.
            if len(grey) >= 200 and letter_shaped(grey):
                break
            time.sleep(1.0)
        if len(grey) < 200 or not letter_shaped(grey):
            print('FAIL: the letter does not show (%d grey pixels)' % len(grey))
            return 1
        xs = sorted(p[0] for p in grey)
        ys = sorted(p[1] for p in grey)
        left, right, top, bottom = xs[0] - 10, xs[-1] + 10, ys[0] - 10, ys[-1] + 10
        if left < 2 or top < BAR or right > vw - 2 or bottom > vh - 2:
            print('FAIL: the letter from %d,%d to %d,%d leaves no room for a marquee' % (xs[0], ys[0], xs[-1], ys[-1]))
            return 1
        # Consecutive presses start at different points: two at one point in quick
        # succession would be a double click.
        around, empty = (left, top, right, bottom), (2, vh - 30, 30, vh - 5)
        empty_again = (40, vh - 30, 70, vh - 5)
        steps = [
            ('a drag around the letter', around, None, 1),
            ('a Ctrl-drag around the letter', (left + 2, top + 2, right, bottom), 'ctrl', 0),
            ('a Shift-drag around the letter', around, 'shift', 1),
            ('a Shift-drag over empty backdrop', empty, 'shift', 1),
            ('a drag over empty backdrop', empty_again, None, 0),
        ]
        for what, (x0, y0, x1, y1), key, count in steps:
            drag(sx + x0, sy + y0, sx + x1, sy + y1, key)
            if app.wait(lambda r: r['selected'] == count, SELECT_DEADLINE) is None:
                print('FAIL: after %s %s objects are selected, not %d' %
                      (what, app.last.get('selected') if app.last else '?', count))
                return 1
        print('PASS: the marquee selects the letter, Ctrl removes it, Shift adds, and a drag over empty '
              'backdrop selects nothing')
        return 0
    finally:
        app.stop()


if __name__ == '__main__':
    sys.exit(main())
