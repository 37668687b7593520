#!/usr/bin/python3
"""The screen colour sampler in the program, under a virtual X server:
picker_sampler_e2e.py LANTRIX

The program runs from a folder of its own with a plug-in (picker_window.py) whose window
holds a colour well (qorv.UIColorPicker). A click on the well opens the colour picker and
arms the sampler; a click on the viewport then writes the colour of the pixel under the
pointer into the well, in linear light, and the plug-in reads it from the well's
`color`: the sRGB decode of that pixel as the screen shows it (measured with ImageMagick
before the picker opened), within 0.01. Waits end as soon as the event is seen."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

LANTRIX = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'tests', 'e2e'))
import window_report  # noqa: E402
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)


def srgb_decode(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def xdotool(*args, timeout=60):
    done = subprocess.run(['xdotool'] + [str(a) for a in args], capture_output=True, text=True, timeout=timeout)
    return done.stdout if done.returncode == 0 else ''


def geometry(name):
    """(x, y, w, h) of the visible top-level window with exactly this name."""
    for _ in range(40):
        ids = xdotool('search', '--sync', '--onlyvisible', '--name', '^%s$' % name, timeout=120).split()
        if ids:
            values = dict(line.split('=', 1) for line in xdotool('getwindowgeometry', '--shell', ids[0]).split()
                          if '=' in line)
            if 'X' in values:
                return int(values['X']), int(values['Y']), int(values['WIDTH']), int(values['HEIGHT'])
        time.sleep(0.25)  # a window going away while xdotool looks: look again
    return None


def events(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return []


def wait_events(path, predicate, seconds=120):
    end = time.time() + seconds
    while time.time() < end:
        found = events(path)
        if predicate(found):
            return found
        time.sleep(0.1)
    return events(path)


def pixel(shot, x, y):
    text = subprocess.run(['/usr/bin/convert', shot, '-format', '%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],'
                           '%[fx:int(255*b+.5)]', '-crop', '1x1+%d+%d' % (x, y), 'info:'],
                          capture_output=True, text=True, check=True, timeout=30).stdout
    return [int(v) for v in text.strip().split(',')]


root = tempfile.mkdtemp(prefix='picker-sampler-')
out = os.path.join(root, 'events.json')
# The program reports where its windows hold the well (LANTRIX_WINDOW_REPORT).
report = os.path.join(root, 'window.json')
env = dict(os.environ, HOME=root, XDG_DATA_HOME=os.path.join(root, 'data'), LANTRIX_WINDOW_REPORT=report)
os.makedirs(env['XDG_DATA_HOME'])
log = open(os.path.join(root, 'output.txt'), 'w')
proc = subprocess.Popen([LANTRIX, os.path.join(HERE, 'picker_window.py'), out], cwd=root, env=env, stdout=log,
                        stderr=subprocess.STDOUT)
try:
    check('ready' in wait_events(out, lambda e: 'ready' in e), 'the plug-in reports ready')
    tint = geometry('Tint')
    main = geometry('Quorvane Lantrix 5.*')
    check(tint is not None and main is not None, 'the plug-in window and the main window show: %s %s' % (tint, main))
    # The viewport's pixel where the sampler will be clicked, away from the plug-in window.
    mx, my, mw, mh = main
    px, py = mx + int(mw * 0.3), my + int(mh * 0.7)
    # The viewport has drawn once its pixel is no longer black and holds between shots.
    shot = os.path.join(root, 'before.png')
    seen, previous, end = None, None, time.time() + 120
    while time.time() < end:
        subprocess.run(['/usr/bin/import', '-window', 'root', shot], check=True, timeout=30)
        seen = pixel(shot, px, py)
        if seen == previous and max(seen) > 0:
            break
        previous = seen
        time.sleep(0.25)
    want = [srgb_decode(c / 255.0) for c in seen]

    # The well where the program lays it out, inside the plug-in's window.
    def well_in_window(r):
        w = window_report.find(r, 'well:Tint')
        return w if w and tint and window_report.inside(w, tint) else None
    well = well_in_window(window_report.wait(report, well_in_window, 120) or {})
    check(well is not None, 'the program reports the well inside the plug-in window %s: %s' % (tint, well))
    if well:
        xdotool('mousemove', *window_report.centre(well), 'click', 1)
    check(geometry('ColorSamplerOverlay') is not None, 'a click on the well opens the picker and arms the sampler')
    xdotool('mousemove', px, py)
    # The sampler's input frame follows the pointer from one tick to the next, and takes
    # clicks once it lies under the pointer over a viewport; a click before that reaches
    # the viewport itself (a loaded machine's tick can take seconds).
    covered, end = None, time.time() + 120
    while time.time() < end:
        covered = geometry('ColorSamplerOverlay')
        if covered and covered[0] <= px < covered[0] + covered[2] and covered[1] <= py < covered[1] + covered[3]:
            break
        time.sleep(0.1)
    check(covered and covered[0] <= px < covered[0] + covered[2] and covered[1] <= py < covered[1] + covered[3],
          'the sampler\'s input frame comes under the pointer at %d,%d: %s' % (px, py, covered))
    xdotool('click', 1)

    def picked(found):
        colors = [e['color'] for e in found if isinstance(e, dict)]
        return colors and all(abs(a - b) <= 0.01 for a, b in zip(colors[-1], want))
    found = wait_events(out, picked, 60)
    colors = [e['color'] for e in found if isinstance(e, dict)]
    check(picked(found), 'the plug-in\'s UIColorPicker reads the viewport pixel %s as linear %s: %s' %
          (seen, [round(v, 4) for v in want], colors[-3:]))
finally:
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    log.close()
    if failures:
        with open(os.path.join(root, 'output.txt')) as f:
            print(f.read()[-3000:])
    shutil.rmtree(root, ignore_errors=True)

if failures:
    print('%d failure(s)' % len(failures))
    sys.exit(1)
print('picker sampler e2e: all passed')
