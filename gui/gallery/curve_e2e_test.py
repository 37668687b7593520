#!/usr/bin/python3
"""End-to-end test of the curve window through gui_gallery's "curve" scene, inside a
virtual X server: curve_e2e_test.py GALLERY SHOT.png

Dragging the RGB curve's middle handle from (0.5, 0.3) up to about (0.5, 0.6) edits that
curve only. Before and after the drag the curve drawn on the screen (ImageMagick) passes
within 2.5 pixels of the natural cubic spline through its handles, computed here, at
u = 0.1, 0.3, 0.7 and 0.9.
The preset list opens its menu (a frame of its own) and choosing "Contrast" loads that
preset into the four curves; Clear then gives the identity curves. The menu item is
clicked where the menu stands above the list on this screen (items 18 pixels apart, the
first preset three rows and a separator below its top). Waits end as soon as the report
is seen."""

import gallery_reports
import os
import queue
import screen_checks
import subprocess
import sys
import threading
import time

GALLERY, SHOT = sys.argv[1], sys.argv[2]
IDENTITY = '@Spline h 0 0 0 h 1 1 0 @EndSpline'
CONTRAST = '@Spline h 0 0 0 h 0.25 0.18 3.36 h 0.75 0.82 -3.36 h 1 1 0 @EndSpline'
SHOTS = os.path.dirname(SHOT)
CHECKS = screen_checks.Checks(SHOTS)
check, settled, failures = CHECKS.check, CHECKS.settled, CHECKS.failures


proc = subprocess.Popen([GALLERY, '--scene', 'curve'], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
lines = queue.Queue()
threading.Thread(target=gallery_reports.read_reports, args=(proc.stdout, lines), daemon=True).start()
state = {'curve': None, 'windows': 1}


def take(msg):
    if msg.get('ctl') == 'curve' and 'value' in msg:
        state['curve'] = msg['value']
    if 'windows' in msg:
        state['windows'] = msg['windows']


def wait_until(predicate, seconds=60):
    if predicate():
        return True
    return gallery_reports.wait_for(lines, lambda m: (take(m), predicate())[1], seconds) is not None


def xdotool(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


def natural_spline(points):
    """y(x) of the natural cubic spline through the points (x ascending)."""
    n = len(points)
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    second = [0.0] * n
    if n > 2:
        # Tridiagonal system for the inner second derivatives (ends 0).
        a, b, c, d = [0.0] * n, [1.0] * n, [0.0] * n, [0.0] * n
        for i in range(1, n - 1):
            h0, h1 = xs[i] - xs[i - 1], xs[i + 1] - xs[i]
            a[i], b[i], c[i] = h0 / 6.0, (h0 + h1) / 3.0, h1 / 6.0
            d[i] = (ys[i + 1] - ys[i]) / h1 - (ys[i] - ys[i - 1]) / h0
        for i in range(2, n - 1):
            m = a[i] / b[i - 1]
            b[i] -= m * c[i - 1]
            d[i] -= m * d[i - 1]
        for i in range(n - 2, 0, -1):
            second[i] = (d[i] - c[i] * second[i + 1]) / b[i]

    def at(x):
        i = max(j for j in range(n - 1) if xs[j] <= x) if x > xs[0] else 0
        h = xs[i + 1] - xs[i]
        t = (x - xs[i]) / h
        return (1 - t) * ys[i] + t * ys[i + 1] + ((1 - t) ** 3 - (1 - t)) * second[i] * h * h / 6.0 + \
            (t ** 3 - t) * second[i + 1] * h * h / 6.0
    return at


def handles_of(text):
    words = text.split()
    return [(float(words[i + 1]), float(words[i + 2])) for i in range(len(words)) if words[i] == 'h']


def check_drawn_curve(path, text, when):
    """The RGB curve on the screen: in each probed column the curve's gray pixels (not the
    quarter grid's lighter rows, not the dim channel curves behind) centre on the row of
    the spline's value."""
    ex, ey, ew, eh = controls['curve_editor']
    spline = natural_spline(handles_of(text))
    wrong = []
    for u in (0.1, 0.3, 0.7, 0.9):
        column = [row[0] for row in screen_checks.pixels(path, [ex + int(u * ew), ey, 1, eh])]
        rows = [r for r, c in enumerate(column) if max(c) - min(c) <= 8 and 150 < min(c) and max(c) < 205]
        want = eh - spline(u) * eh
        if not rows or abs(sum(rows) / len(rows) - want) > 2.5 or max(rows) - min(rows) > 6:
            wrong.append((u, round(want, 1), rows))
    check(not wrong, '%s: the drawn curve follows the spline through %s: %s' % (when, handles_of(text), wrong))


try:
    ready = gallery_reports.wait_for(lines, lambda m: (take(m), 'ready' in m)[1], 60)
    check(ready is not None, 'the gallery reports ready')
    controls = ready['controls']
    ex, ey, ew, eh = controls['curve_editor']

    def at(u, v):
        return ex + round(u * ew), ey + eh - round(v * eh)

    # The scene's RGB curve at start (values are reported when they change).
    settled(lambda path: check_drawn_curve(path, 'h 0 0.1 0 h 0.5 0.3 0 h 1 0.9 0', 'before the drag'),
            'curve_before.png')

    xdotool('mousemove', *at(0.5, 0.3))
    xdotool('mousedown', 1)
    for step in range(1, 7):
        xdotool('mousemove', *at(0.5, 0.3 + 0.05 * step))
    xdotool('mouseup', 1)

    def dragged():
        if not state['curve'] or state['curve'][:3] != [IDENTITY] * 3:
            return False
        words = state['curve'][3].split()
        handles = [(float(words[i + 1]), float(words[i + 2])) for i in range(len(words)) if words[i] == 'h']
        return len(handles) == 3 and abs(handles[1][0] - 0.5) < 0.02 and abs(handles[1][1] - 0.6) < 0.02

    check(wait_until(dragged), 'the drag moves the RGB middle handle to (0.5, 0.6): %s' % state['curve'])
    settled(lambda path: check_drawn_curve(path, state['curve'][3], 'after the drag'), 'curve_after.png')
    px, py, pw, ph = controls['curve_presets']
    xdotool('mousemove', px + pw // 2, py + ph // 2, 'click', 1)
    check(wait_until(lambda: state['windows'] == 2), 'the preset list opens its menu')
    # Above the list: Contrast, Cool, Cross Process, Fade, Warm from the bottom up.
    xdotool('mousemove', px + 44, py - 5 * 18 + 9, 'click', 1)
    check(wait_until(lambda: state['curve'] == [IDENTITY, IDENTITY, IDENTITY, CONTRAST]),
          'the Contrast preset is loaded: %s' % state['curve'])
    check(wait_until(lambda: state['windows'] == 1), 'the menu closes')
    cx, cy, cw, ch = controls['curve_clear']
    xdotool('mousemove', cx + cw // 2, cy + ch // 2, 'click', 1)
    check(wait_until(lambda: state['curve'] == [IDENTITY] * 4), 'Clear gives the identity: %s' % state['curve'])
    subprocess.run(['import', '-window', 'root', SHOT], timeout=30)
finally:
    proc.terminate()
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()

if failures:
    print('%d failure(s)' % len(failures))
    sys.exit(1)
print('curve e2e: all passed')
