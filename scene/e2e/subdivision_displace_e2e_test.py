#!/usr/bin/python3
"""End-to-end test of a displacing material inside a virtual X server:
subdivision_displace_e2e_test.py PROGRAM [SCREENSHOT_FOLDER]

PROGRAM --displace shows a plane of 100 x 100 quads nearly edge-on under a "Height"
displacement without a map: it is one flat band across the viewport. The user clicks
"Height Map", which gives the displacement a map of stripes (low, high, high, low across
the plane's width); once the viewport has drawn the deformed plane and keeps its
picture, the middle of the band stands higher than its two ends, by about half the
height the map gives. The screen is judged as the user sees it; every step waits for
the program's reports, not for time. With a folder, both screens are kept there."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'viewport', 'e2e'))
import e2e_app  # noqa: E402

PROGRAM = sys.argv[1]
KEEP = sys.argv[2] if len(sys.argv) > 2 else None
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)
    return condition


def backdrop(pixel):
    r, g, b = pixel
    return b > 120 and r < 60 and g < 60


def tops(rows, columns):
    """The first row from the top that is not backdrop, below the viewport's bar, in
    each of the columns given as shares of the width (None where the column is all
    backdrop)."""
    h, w = len(rows), len(rows[0])
    below_bar = h // 10
    out = []
    for share in columns:
        x = int(share * (w - 1))
        top = next((y for y in range(below_bar, h) if not backdrop(rows[y][x])), None)
        out.append(top)
    return out


def main():
    app = e2e_app.App(PROGRAM, '--displace')
    try:
        ready = app.wait(lambda r: r.get('ready'), 180)
        if not check(ready is not None, 'the program shows its window and reports its controls'):
            return
        rects = ready['rects']
        origin = app.window_origin(30)
        if not check(origin is not None, 'the window is found on the screen'):
            return
        wx, wy = origin
        vx, vy, vw, vh = rects['viewport']

        def settled(mapped, what):
            state = app.wait(lambda r: r.get('mapped') == mapped and r.get('renders', 0) >= 1 and
                             r.get('still', 0) >= 5, 180)
            check(state is not None, what + '; last report: %s' % app.last)
            return state

        def profile(name):
            rows = e2e_app.capture(wx + vx, wy + vy, vw, vh)
            if KEEP:
                subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '%dx%d+%d+%d' % (800, 900, wx, wy),
                                os.path.join(KEEP, name)], timeout=60)
            if not check(rows is not None, 'the screen is captured'):
                return None
            # The framed plane spans most of the view's width: near its two ends (the
            # map's low stripes) and its middle (the high ones).
            return tops(rows, (0.2, 0.5, 0.8))

        if not settled(0, 'the plane is drawn before the map is given'):
            return
        flat = profile('flat.png')
        print('without a map: tops %s' % (flat,), flush=True)
        if not check(flat is not None and None not in flat, 'the plane is seen across the viewport'):
            return
        check(max(flat) - min(flat) <= 3, 'without a map the band is level (%s)' % (flat,))

        hx, hy, hw, hh = rects['height']
        subprocess.run(['xdotool', 'mousemove', '--sync', str(wx + hx + hw // 2), str(wy + hy + hh // 2)],
                       check=True, timeout=30)
        subprocess.run(['xdotool', 'click', '1'], check=True, timeout=30)
        state = settled(1, 'clicking "Height Map" gives the map and the viewport draws anew')
        if not state:
            return
        check(state.get('deformed') == 1, 'the plane\'s drawn vertices are displaced (%s)' % state)
        raised = profile('displaced.png')
        print('with the map: tops %s' % (raised,), flush=True)
        if not check(raised is not None and None not in raised, 'the plane is still seen'):
            return
        # The middle (full height) stands well above both ends (no height), which stay
        # where the flat band was.
        lift = min(raised[0], raised[2]) - raised[1]
        check(lift >= 0.05 * vh, 'the middle of the plane stands above its ends (%s)' % (raised,))
        check(raised[1] < flat[1] - 0.05 * vh, 'the middle rose from where it was (%s, %s)' % (flat, raised))
        check(abs(raised[0] - flat[0]) <= 3 and abs(raised[2] - flat[2]) <= 3,
              'the ends stay where they were (%s, %s)' % (flat, raised))
    finally:
        app.stop()


main()
if failures:
    print('%d failure(s)' % len(failures))
    sys.exit(1)
print('displacement end-to-end: ok')
