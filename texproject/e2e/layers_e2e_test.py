#!/usr/bin/python3
"""End-to-end test of the layer window inside a virtual X server:
layers_e2e_test.py PROGRAM SHOT.png

A texture project with the fill layers "Red" (bottom) and "Green" in one layer window:
- a click on Green's eye hides Green, a second click shows it again;
- dragging Red's row onto the upper part of Green's row puts Red above Green;
- the add bar's fill button adds a third layer and its row;
- a screenshot of the window is kept as SHOT;
and no error is logged from start to end. Every wait ends as soon as the expected
report arrives (the software renderer may tick slowly)."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'e2e'))
from reported_program import App, check, failures, xdotool  # noqa: E402

PROGRAM, SHOT = sys.argv[1], sys.argv[2]


def main():
    app = App([PROGRAM])
    try:
        if not app.wait('the window reports its rows', lambda: 'row:Red' in app.controls and 'row:Green' in app.controls):
            return
        app.wait('layers start bottom first', lambda: app.values.get('layers') == ['Red', 'Green'])

        x, y = app.centre('eye:Green')
        # The eye acts on the press; the release is sent once the press was seen.
        xdotool('mousemove', x, y, 'mousedown', '1')
        app.wait('a press on the eye hides Green', lambda: app.values.get('visible') == ['Red'])
        xdotool('mouseup', '1')
        xdotool('mousedown', '1')
        app.wait('a second press shows it again', lambda: app.values.get('visible') == ['Red', 'Green'])
        xdotool('mouseup', '1')

        # Press on Red's row right of its name and move until the drag is over Green's
        # row, then release over the upper quarter of Green's row.
        x0, y0, w0, h0 = app.controls['row:Red']
        rx, ry = x0 + w0 - 12, y0 + h0 // 2
        gx, gy = app.centre('row:Green', 0.15)
        xdotool('mousemove', rx, ry, 'mousedown', '1')
        steps = 10
        for i in range(1, steps + 1):
            xdotool('mousemove', rx, ry + (gy - ry) * i // steps)
            if app.values.get('target') == 'row:Green':
                break
            app.pump(0.1)
        xdotool('mousemove', rx, gy)
        app.wait('the drag reaches Green', lambda: app.values.get('target') == 'row:Green')
        xdotool('mouseup', '1')
        app.wait('dragging Red onto Green puts it on top', lambda: app.values.get('layers') == ['Green', 'Red'])
        app.wait('the rows follow', lambda: app.values.get('rows') == ['Green', 'Red'])

        app.wait('the drag is over', lambda: app.values.get('target') == '')
        x, y = app.centre('layers_window_add_fill_layer')
        xdotool('mousemove', x, y)
        app.wait('the pointer is over the fill button', lambda: app.values.get('hover') == 'layers_window_add_fill_layer')
        held = lambda: app.values.get('pressed') == 'layers_window_add_fill_layer'
        xdotool('mousedown', '1')
        app.wait('the fill button is held', held)
        xdotool('mouseup', '1')
        app.wait('the fill button adds a layer', lambda: len(app.values.get('layers', [])) == 3)
        app.wait('and its row', lambda: len(app.values.get('rows', [])) == 3)
        wx, wy, ww, wh = app.controls['window']
        subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '%dx%d+%d+%d' % (ww, wh, wx, wy), SHOT],
                       check=False)
        check(os.path.exists(SHOT), 'the screenshot was written')
        for _ in range(10):
            app.pump(0.05)
        check(not app.errors, 'no error logged: ' + '; '.join(app.errors[:3]))
    finally:
        app.proc.terminate()
        try:
            app.proc.wait(10)
        except subprocess.TimeoutExpired:
            app.proc.kill()
    total = 1
    print('%d passed, %d failed' % (total - (1 if failures else 0), 1 if failures else 0))
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
