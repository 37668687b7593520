#!/usr/bin/python3
"""End-to-end test of a transform drag on the screen, inside a virtual X server:
viewport_gizmo_test.py PROGRAM

viewport_e2e --letter --gizmo shows the selected "L" under the transform gizmo in the
orthographic "Front" view and reports the letter's X position and the view's pixels per
unit. The X arrow's scale cube is found on the captured screen (a small red square at
the arrow's end, 160 pixels from the gizmo's centre, where the edge-on rings do not
cover the arrow's own red); the arrow is pressed 0.7 of its length out (beyond the
rings' radius of half the length) and dragged D pixels to the right with xdotool: the
letter must move by D pixels' worth of units (within 2 %) and the gizmo with it, D
pixels on the screen (within 3 pixels), so that the arrow stays under the pointer. The
program renders on the software device, so the test captures until the cube shows (or
a deadline)."""

import subprocess
import sys
import time

import e2e_app

PROGRAM = sys.argv[1]
# Bounds on the waits, each failing with a message.
RENDER_DEADLINE = 100.0
ARROW_DEADLINE = 60.0
MOVE_DEADLINE = 60.0
DRAG = 40
GIZMO_PIXELS = 160


def arrow_pixels(rows):
    """The X axis's red pixels as (column, row)."""
    return [(i, j) for j, row in enumerate(rows) for i, p in enumerate(row) if p[0] > 180 and p[1] < 90 and p[2] < 90]


def latest_report(app):
    """The newest report read so far."""
    while not app.lines.empty():
        app.last = app.lines.get_nowait()
    return app.last


def xdotool(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


def main():
    app = e2e_app.App(PROGRAM, '--letter', '--gizmo')
    try:
        report = app.wait(lambda r: r.get('rendered') and r.get('ortho') == 1 and r.get('ppu', 0) > 0, RENDER_DEADLINE)
        if report is None:
            print('FAIL: no rendered orthographic view reported')
            return 1
        origin = app.window_origin(30)
        if origin is None:
            print('FAIL: no window')
            return 1
        vx, vy, vw, vh = report['viewport']
        sx, sy = origin[0] + vx, origin[1] + vy
        red = []
        end = time.time() + ARROW_DEADLINE
        while time.time() < end:
            rows = e2e_app.capture(sx, sy, vw, vh)
            red = arrow_pixels(rows) if rows else []
            if len(red) >= 20:
                break
            time.sleep(1.0)
        if len(red) < 20:
            print('FAIL: the X scale cube does not show (%d red pixels)' % len(red))
            return 1
        xs = sorted(p[0] for p in red)
        ys = sorted(p[1] for p in red)
        # A square about a tenth of the gizmo's length.
        if not (6 <= xs[-1] - xs[0] <= 18 and 6 <= ys[-1] - ys[0] <= 18):
            print('FAIL: the red pixels from %d,%d to %d,%d are no scale cube' % (xs[0], ys[0], xs[-1], ys[-1]))
            return 1
        row = (ys[0] + ys[-1]) // 2
        grab = (xs[0] + xs[-1]) // 2 - int(0.3 * GIZMO_PIXELS)
        before = report['x']
        xdotool('mousemove', sx + grab, sy + row)
        time.sleep(0.5)
        xdotool('mousedown', 1)
        for step in range(1, 21):
            xdotool('mousemove', sx + grab + DRAG * step // 20, sy + row)
            time.sleep(0.1)
        xdotool('mouseup', 1)
        moved = app.wait(lambda r: r['x'] > before, MOVE_DEADLINE)
        if moved is None:
            print('FAIL: the letter did not move right from %.3f' % before)
            return 1
        cube = (xs[0] + xs[-1]) / 2.0
        shift = previous = None
        end = time.time() + MOVE_DEADLINE
        while time.time() < end:
            rows = e2e_app.capture(sx, sy, vw, vh)
            now = arrow_pixels(rows) if rows else []
            if len(now) >= 20:
                nx = sorted(p[0] for p in now)
                shift = (nx[0] + nx[-1]) / 2.0 - cube
                # The screen may show a frame from before the last move: wait until two
                # captures agree.
                if abs(shift - DRAG) <= 3 and shift == previous:
                    break
                previous = shift
            time.sleep(1.0)
        if shift is None or abs(shift - DRAG) > 3:
            print('FAIL: after a %d-pixel drag the gizmo moved %s pixels (the letter %.3f units, %.3f pixels '
                  'per unit reported)' % (DRAG, shift, app.last['x'] - before, report['ppu']))
            return 1
        moved_units = latest_report(app)['x'] - before
        if abs(moved_units - DRAG / report['ppu']) > 0.02 * DRAG / report['ppu']:
            print('FAIL: a %d-pixel drag moved the letter %.3f units, not %.3f' %
                  (DRAG, moved_units, DRAG / report['ppu']))
            return 1
        print('PASS: a %d-pixel drag of the X arrow moved the gizmo %.1f pixels and the letter %.3f units' %
              (DRAG, shift, latest_report(app)['x'] - before))
        return 0
    finally:
        app.stop()


if __name__ == '__main__':
    sys.exit(main())
