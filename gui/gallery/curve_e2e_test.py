#!/usr/bin/python3
"""End-to-end test of the curve window through gui_gallery's "curve" scene, inside a
virtual X server: curve_e2e_test.py GALLERY SHOT.png

Dragging the RGB curve's middle handle from (0.5, 0.3) up to about (0.5, 0.6) edits that
curve only.
The preset list opens its menu (a frame of its own) and choosing "Contrast" loads that
preset into the four curves; Clear then gives the identity curves. The menu item is
clicked where the menu stands above the list on this screen (items 18 pixels apart, the
first preset three rows and a separator below its top). Waits end as soon as the report
is seen."""

import gallery_reports
import queue
import subprocess
import sys
import threading

GALLERY, SHOT = sys.argv[1], sys.argv[2]
IDENTITY = '@Spline h 0 0 0 h 1 1 0 @EndSpline'
CONTRAST = '@Spline h 0 0 0 h 0.25 0.18 3.36 h 0.75 0.82 -3.36 h 1 1 0 @EndSpline'
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)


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


try:
    ready = gallery_reports.wait_for(lines, lambda m: (take(m), 'ready' in m)[1], 60)
    check(ready is not None, 'the gallery reports ready')
    controls = ready['controls']
    ex, ey, ew, eh = controls['curve_editor']

    def at(u, v):
        return ex + round(u * ew), ey + eh - round(v * eh)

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
