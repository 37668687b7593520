#!/usr/bin/python3
"""End-to-end test of the layer window inside a virtual X server:
layers_e2e_test.py PROGRAM SHOT.png [--udim]

A texture project with the fill layers "Red" (bottom) and "Green" in one layer window:
- a click on Green's eye hides Green, a second click shows it again;
- dragging Red's row onto the upper part of Green's row puts Red above Green;
- Red has a mask layer and is left editing its mask: a click on Red's name selects Red
  in that mode, and the "Layer Settings" window beside shows Red's mask effect (the base
  colour a mask stack gets, which has no surface editor); a click
  on Red's content icon shows Red's own material surface editor with its Albedo row
  and, across the top of the window, the surface's preview ball in red; the row's
  invert button inverts Red's albedo, and the ball turns cyan; a click on Green's name
  moves the editor to Green and the ball turns green;
- with --udim (a project of the tiles 1001 and 1002) the settings window shows Green's
  tile selector: a click on 1002 switches that tile off for Green, a second click on
  again; an Alt-click on 1002 keeps 1002 alone, a click on 1001 brings it back, and Red
  keeps both tiles throughout;
- the add bar's fill button adds a third layer and its row;
- a screenshot of both windows is kept as SHOT;
and no error is logged from start to end. Every wait ends as soon as the expected
report arrives (the software renderer may tick slowly)."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'e2e'))
from reported_program import App, check, finish, keep_shot, xdotool  # noqa: E402

PROGRAM, SHOT = sys.argv[1], sys.argv[2]
UDIM = '--udim' in sys.argv[3:]


def colour_at(x, y, size=4):
    """The mean colour of a small square of the screen, or None."""
    raw = subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '%dx%d+%d+%d' % (size, size, x - size // 2,
                          y - size // 2), '-depth', '8', 'rgb:-'], capture_output=True, timeout=60).stdout
    if len(raw) != size * size * 3:
        return None
    return tuple(sum(raw[i::3]) // (size * size) for i in range(3))


def preview_shows(app, what, test, seconds=40):
    """Waits until the middle of the surface preview (the ball) passes `test`."""
    end = time.time() + seconds
    seen = None
    while time.time() < end:
        if 'preview' in app.controls:
            seen = colour_at(*app.centre('preview'))
            if seen is not None and test(*seen):
                return True
        app.pump(0.2)
    return check(False, '%s (saw %s)' % (what, seen))


def tile_steps(app):
    """Green's tiles through the settings window's tile selector."""
    if not app.wait('the settings window shows the two tiles\' buttons',
                    lambda: 'tile:1001' in app.controls and 'tile:1002' in app.controls):
        return
    steps = [('a click on 1002 switches it off for Green', 'tile:1002', None, ['Green 1002']),
             ('a second click switches it on again', 'tile:1002', None, []),
             ('an Alt-click on 1002 keeps it alone', 'tile:1002', 'alt', ['Green 1001']),
             ('a click on 1001 brings it back', 'tile:1001', None, [])]
    for what, name, modifier, excluded in steps:
        held = modifier.capitalize() if modifier else None
        if modifier:
            # The click goes out once the program holds the key, which is let go once
            # the click has done its work.
            xdotool('keydown', modifier)
            app.wait('%s is held' % held, lambda: held in app.values.get('modifiers', []))
        app.click(name)
        # Each step changes the list, so the report awaited is the step's own.
        app.wait(what, lambda: app.values.get('excluded') == excluded)
        if modifier:
            xdotool('keyup', modifier)
            app.wait('%s is let go' % held, lambda: held not in app.values.get('modifiers', []))


def main():
    app = App([PROGRAM] + (['--udim'] if UDIM else []))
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

        # Red was left editing its mask: a click on its name selects Red as it is, and
        # the settings window shows Red's mask effect, a base colour without a surface
        # editor (the check waits for both reports: the editor's list comes after the
        # window's); a click on its content icon
        # switches Red to its content and the window to Red's own surface editor (each
        # press and release is seen by the program before the next).
        x, y = app.centre('name:Red')
        xdotool('mousemove', x, y, 'mousedown', '1')
        app.wait('a press on the name selects Red in its mask mode', lambda: app.values.get('selected') == ['Red (mask)'])
        xdotool('mouseup', '1')
        app.wait('the settings window shows Red\'s mask effect, without a surface editor',
                 lambda: app.values.get('settings') == 'Red (mask)' and app.values.get('editor') == [])
        x, y = app.centre('content:Red')
        xdotool('mousemove', x, y, 'mousedown', '1')
        for _ in range(3):
            app.pump(0.05)
        xdotool('mouseup', '1')
        app.wait('the content icon selects Red\'s content', lambda: app.values.get('selected') == ['Red'])
        app.wait('the settings window shows Red', lambda: app.values.get('settings') == 'Red')
        app.wait('the editor shows the Albedo row', lambda: app.values.get('editor') == ['Albedo'])
        app.wait('the Albedo row shows its invert button', lambda: 'invert:Albedo' in app.controls)
        app.wait('the surface preview is placed', lambda: 'preview' in app.controls)
        sx, sy, sw, sh = app.controls['settings']
        px, py, pw, ph = app.controls['preview']
        check(sx <= px and px + pw <= sx + sw and sy <= py and pw > 2 * ph - 4 and ph > 40,
              'the preview is a wide box inside the settings window: %s' % (app.controls['preview'],))
        preview_shows(app, 'the preview shows Red\'s surface red', lambda r, g, b: r > 2 * g + 30 and r > 2 * b + 30)
        ix, iy, iw, ih = app.controls['invert:Albedo']
        check(sx <= ix and ix + iw <= sx + sw and sy <= iy and iy + ih <= sy + sh,
              'the invert button lies inside the settings window')
        x, y = app.centre('invert:Albedo')
        xdotool('mousemove', x, y)
        for _ in range(3):
            app.pump(0.05)
        xdotool('mousedown', '1')
        for _ in range(3):
            app.pump(0.05)
        xdotool('mouseup', '1')
        app.wait('the invert button inverts Red\'s albedo', lambda: app.values.get('invert') == ['Red'])
        preview_shows(app, 'the preview shows Red\'s surface inverted, cyan',
                      lambda r, g, b: g > 2 * r + 30 and b > 2 * r + 30)
        x, y = app.centre('name:Green')
        xdotool('mousemove', x, y, 'mousedown', '1')
        app.wait('a press on Green\'s name selects Green', lambda: app.values.get('selected') == ['Green'])
        xdotool('mouseup', '1')
        app.wait('the editor follows to Green', lambda: app.values.get('settings') == 'Green')
        check(app.values.get('invert') == ['Red'], 'Green keeps its albedo as it was')
        preview_shows(app, 'the preview shows Green\'s surface', lambda r, g, b: g > 2 * r + 30 and g > 2 * b + 30)
        if UDIM:
            tile_steps(app)
        else:
            check('tile:1001' not in app.controls, 'a project of one texture set has no tile selector')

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
        # Pressing Red selects it and its settings draw their preview: that tick is long,
        # and moves that all arrive in it may come before the drag starts. A drag's
        # target follows moves, so the pointer keeps nudging until the target shows.
        end = time.time() + 60
        nudge = 1
        while app.values.get('target') != 'row:Green' and time.time() < end:
            xdotool('mousemove', rx + nudge, gy)
            nudge = -nudge
            app.pump(0.2)
        check(app.values.get('target') == 'row:Green', 'the drag reaches Green')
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
        # The shot shows the new row.
        app.fresh_frames()
        # Both windows, side by side.
        wx, wy, ww, wh = app.controls['window']
        sx, sy, sw, sh = app.controls['settings']
        keep_shot((wx, wy, max(wx + ww, sx + sw) - wx, max(wy + wh, sy + sh) - wy), SHOT)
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
    finish()


if __name__ == '__main__':
    main()
