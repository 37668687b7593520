#!/usr/bin/python3
"""End-to-end test of the layer window with the viewport and the export section, inside
a virtual X server: layers_scene_e2e_test.py PROGRAM EXPORT_FOLDER SHOT.png [--udim]

A plane whose material a texture project links, the project's fill layers "Red"
(bottom) and "Green", the viewport showing the plane's albedo:
- the plane shows green; a press on Green's eye hides Green and the plane turns red, a
  second press shows it again and the plane is green;
- dragging Red's row onto the upper part of Green's row puts Red on top: the plane is red;
- the add bar's fill button adds a third layer, which the plane shows (no longer red), and
  Ctrl+Z takes the step back: two layers, the plane red again;
- "Export All" writes the albedo map into the export folder (with --udim one file for each
  of the tiles 1001 and 1002), each file read back by ImageMagick as a 64 x 64 picture of
  Red's colour;
- a screenshot is kept as SHOT;
and no error is logged. Every wait ends as soon as what it waits for shows."""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'e2e'))
from reported_program import App, check, finish, xdotool  # noqa: E402

PROGRAM, FOLDER, SHOT = sys.argv[1], sys.argv[2], sys.argv[3]
UDIM = '--udim' in sys.argv[4:]
PATIENCE = 120


def colour_at(x, y, size=4):
    raw = subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '%dx%d+%d+%d' % (size, size, x - size // 2,
                          y - size // 2), '-depth', '8', 'rgb:-'], capture_output=True, timeout=60).stdout
    if len(raw) != size * size * 3:
        return None
    return tuple(sum(raw[i::3]) // (size * size) for i in range(3))


def red(r, g, b):
    return r > 150 and g < 60 and b < 60


def green(r, g, b):
    return g > 150 and r < 60 and b < 60


def plane_shows(app, what, test, seconds=PATIENCE):
    """Waits until a point of the plane (off the middle, where the gizmo is) passes test."""
    end = time.time() + seconds
    seen = None
    while time.time() < end:
        if 'viewport' in app.controls:
            x, y, w, h = app.controls['viewport']
            seen = colour_at(x + w // 2 - 50, y + h // 2 + 50)
            if seen is not None and test(*seen):
                return True
        app.pump(0.2)
    return check(False, '%s (saw %s)' % (what, seen))


def press(app, name):
    """A press and release over a reported rectangle, each seen by the program in turn."""
    x, y = app.centre(name)
    xdotool('mousemove', x, y)
    for _ in range(3):
        app.pump(0.05)
    xdotool('mousedown', '1')
    for _ in range(3):
        app.pump(0.05)
    xdotool('mouseup', '1')


def drag_red_above_green(app):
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
    end = time.time() + 60
    nudge = 1
    while app.values.get('target') != 'row:Green' and time.time() < end:
        xdotool('mousemove', rx + nudge, gy)
        nudge = -nudge
        app.pump(0.2)
    check(app.values.get('target') == 'row:Green', 'the drag reaches Green')
    # The drop lands where the program last saw the pointer: a few ticks over the spot.
    xdotool('mousemove', rx, gy)
    for _ in range(10):
        app.pump(0.1)
    xdotool('mouseup', '1')


def exported(seconds=PATIENCE):
    """The image files below the export folder once they stop changing."""
    end = time.time() + seconds
    last = None
    while time.time() < end:
        found = sorted(os.path.join(d, f) for d, _, files in os.walk(FOLDER) for f in files
                       if f.lower().endswith(('.png', '.tga', '.jpg', '.exr', '.psd', '.tif')))
        if found and found == last:
            return found
        last = found
        time.sleep(1)
    return last or []


def main():
    # The files found must be this run's.
    shutil.rmtree(FOLDER, ignore_errors=True)
    os.makedirs(FOLDER)
    args = [PROGRAM, '--export', FOLDER] + (['--udim'] if UDIM else [])
    app = App(args)
    try:
        if not app.wait('the window reports its rows and the viewport',
                        lambda: 'row:Green' in app.controls and 'viewport' in app.controls, PATIENCE):
            return
        app.wait('layers start bottom first', lambda: app.values.get('layers') == ['Red', 'Green'])
        plane_shows(app, 'the plane shows the top layer, Green', green)

        x, y = app.centre('eye:Green')
        xdotool('mousemove', x, y, 'mousedown', '1')
        app.wait('a press on the eye hides Green', lambda: app.values.get('visible') == ['Red'])
        xdotool('mouseup', '1')
        plane_shows(app, 'with Green hidden the plane is red', red)
        xdotool('mousedown', '1')
        app.wait('a second press shows it again', lambda: app.values.get('visible') == ['Red', 'Green'])
        xdotool('mouseup', '1')
        plane_shows(app, 'with Green shown again the plane is green', green)

        press(app, 'row:Red')
        app.wait('a press on Red\'s row selects it', lambda: app.values.get('selected') == ['Red'])
        drag_red_above_green(app)
        app.wait('dragging Red onto Green puts it on top', lambda: app.values.get('layers') == ['Green', 'Red'])
        app.wait('the rows follow', lambda: app.values.get('rows') == ['Green', 'Red'])
        plane_shows(app, 'with Red on top the plane is red', red)

        app.wait('the drag is over', lambda: app.values.get('target') == '')
        before = app.values.get('undo')
        press(app, 'layers_window_add_fill_layer')
        app.wait('the fill button adds a layer', lambda: len(app.values.get('layers', [])) == 3)
        app.wait('as an undo step', lambda: app.values.get('undo') != before)
        plane_shows(app, 'the new layer on top changes the plane', lambda r, g, b: not red(r, g, b))
        x, y, w, h = app.controls['viewport']
        xdotool('mousemove', x + w // 2, y + 20)
        for _ in range(3):
            app.pump(0.05)
        xdotool('key', 'ctrl+z')
        app.wait('Ctrl+Z takes the new layer back', lambda: app.values.get('layers') == ['Green', 'Red'])
        plane_shows(app, 'the plane is red again', red)

        press(app, 'exportAll')
        files = exported()
        names = [os.path.basename(f) for f in files]
        albedo = [f for f in files if 'albedo' in os.path.basename(f).lower()]
        check(albedo, 'Export All writes the albedo map: %s' % names)
        if UDIM:
            for tile in ('1001', '1002'):
                check(any(tile in os.path.basename(f) for f in albedo), 'a map for tile %s: %s' % (tile, names))
        for f in albedo:
            info = subprocess.run(['/usr/bin/identify', '-format', '%w %h', f], capture_output=True, text=True,
                                  timeout=60).stdout.strip()
            check(info == '64 64', '%s is 64 x 64 (%s)' % (os.path.basename(f), info))
            mean = subprocess.run(['/usr/bin/convert', f, '-resize', '1x1!', '-depth', '8', 'txt:-'],
                                  capture_output=True, text=True, timeout=60).stdout
            check('#FF0000' in mean.upper(), '%s holds Red\'s colour: %s' % (os.path.basename(f), mean.strip()[-40:]))

        for _ in range(5):
            app.pump(0.05)
        subprocess.run(['/usr/bin/import', '-window', 'root', SHOT], check=False)
        check(not app.errors, 'no error logged: ' + '; '.join(app.errors[:3]))
    finally:
        app.stop()
    finish()


if __name__ == '__main__':
    main()
