#!/usr/bin/python3
"""End-to-end test of a fill layer's material surface copied from one program and pasted
into another through the X clipboard, inside a virtual X server:
layers_clipboard_surface_e2e_test.py PROGRAM SHOT.png

Two layer windows of the same kind (each a project with the fill layers "Red" and
"Green", the "Layer Settings" window beside), one after the other on the same display:
- in the first, a click on Green's name shows Green's surface editor; the menu of its
  surface preview copies the surface ("Copy Surface Data"): other programs are offered
  the surface's own target and a PNG picture;
- the PNG is the preview as the screen shows it, right side up (not mirrored top to
  bottom), of the preview's size;
- the surface's payload holds the surface block, one block per channel (24) and the
  reference material's block;
- the second program, started while the first still holds the clipboard, shows Red's
  surface editor and pastes from its preview's menu ("Paste Surface Data"): Red's
  albedo turns green, and so does its preview;
- a screenshot of the second window is kept as SHOT;
and neither program logs an error. Every wait ends as soon as the report it waits for
arrives."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'e2e'))
from reported_program import App, check, finish, keep_shot, xdotool  # noqa: E402

PROGRAM, SHOT = sys.argv[1], sys.argv[2]
SURFACE_TARGET = 'application/qorv-lq4-MaterialSurface'
CHANNELS = 24
# The pictures are compared at this size (the preview is a 2:1 box).
CMP_W, CMP_H = 32, 16


def xclip_out(target, seconds=30):
    """The clipboard's bytes for a target (b'' while nobody offers it)."""
    end = time.time() + seconds
    data = b''
    while time.time() < end:
        data = subprocess.run(['xclip', '-o', '-selection', 'clipboard', '-t', target], capture_output=True,
                              timeout=30).stdout
        if data:
            break
        time.sleep(0.2)
    return data


def rgb_of(image_bytes, fmt):
    """The picture scaled to the compared size as RGB bytes, or None."""
    done = subprocess.run(['convert', fmt + ':-', '-alpha', 'off', '-resize', '%dx%d!' % (CMP_W, CMP_H), '-depth', '8',
                           'rgb:-'], input=image_bytes, capture_output=True, timeout=60)
    return done.stdout if done.returncode == 0 and len(done.stdout) == CMP_W * CMP_H * 3 else None


def png_size(data):
    done = subprocess.run(['identify', '-format', '%w %h', 'png:-'], input=data, capture_output=True, text=False,
                          timeout=60)
    try:
        w, h = done.stdout.decode().split()
        return int(w), int(h)
    except ValueError:
        return None


def flipped(rgb):
    rows = [rgb[y * CMP_W * 3:(y + 1) * CMP_W * 3] for y in range(CMP_H)]
    return b''.join(reversed(rows))


def mean_difference(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / float(len(a))


def screen_of(app, name):
    x, y, w, h = app.controls[name]
    return subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '%dx%d+%d+%d' % (w, h, x, y), 'png:-'],
                          capture_output=True, timeout=60).stdout


def preview_colour(app, test, what, seconds=40):
    """Waits until the middle of the preview passes `test`."""
    end = time.time() + seconds
    seen = None
    while time.time() < end:
        if 'preview' in app.controls:
            x, y = app.centre('preview')
            raw = subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '4x4+%d+%d' % (x - 2, y - 2),
                                  '-depth', '8', 'rgb:-'], capture_output=True, timeout=60).stdout
            if len(raw) == 48:
                seen = tuple(sum(raw[i::3]) // 16 for i in range(3))
                if test(*seen):
                    return True
        app.pump(0.2)
    return check(False, '%s (saw %s)' % (what, seen))


def check_picture(app, png):
    """The PNG on the clipboard against the preview on the screen."""
    check(png.startswith(b'\x89PNG\r\n\x1a\n'), 'the picture on the clipboard is a PNG')
    size = png_size(png)
    px, py, pw, ph = app.controls['preview']
    check(size is not None and abs(size[0] - pw) <= 2 and abs(size[1] - ph) <= 2,
          'the picture has the preview\'s size: %s against %dx%d' % (size, pw, ph))
    mine, shown = rgb_of(png, 'png'), rgb_of(screen_of(app, 'preview'), 'png')
    if not check(mine is not None and shown is not None, 'the picture and the screen are read'):
        return
    upright, mirrored = mean_difference(mine, shown), mean_difference(flipped(mine), shown)
    # The ball is lit from above: its top and bottom differ, so a mirrored copy shows.
    check(upright < 12.0 and upright < mirrored,
          'the picture is the preview right side up (off by %.1f, mirrored %.1f)' % (upright, mirrored))
    # Green's surface: the ball's middle is green in the picture too.
    middle = (CMP_H // 2 * CMP_W + CMP_W // 2) * 3
    r, g, b = mine[middle:middle + 3]
    check(g > 2 * r + 30 and g > 2 * b + 30, 'the picture shows a green ball (%d, %d, %d)' % (r, g, b))


def check_payload(data):
    """The surface's payload: its block, one block per channel, the reference's block."""
    check(b'MatSrf' in data, 'the payload holds the surface block')
    check(data.count(b'MatSrfCh') == CHANNELS,
          'the payload holds one block per channel: %d of %d' % (data.count(b'MatSrfCh'), CHANNELS))
    # "Mat" on its own, not as the start of the surface's block names.
    plain = data.replace(b'MatSrfCh', b'').replace(b'MatSrf', b'')
    check(b'Mat' in plain, 'the payload holds the reference material\'s block')


def show_surface(app, row, name, test, colour):
    """A click on the row's icon or name shows that layer's surface editor and preview."""
    app.click(row)
    app.wait('the settings window shows %s' % name, lambda: app.values.get('settings') == name)
    app.wait('%s\'s editor shows the Albedo row' % name, lambda: app.values.get('editor') == ['Albedo'])
    app.wait('%s\'s preview is placed' % name, lambda: 'preview' in app.controls)
    preview_colour(app, test, '%s\'s preview is %s' % (name, colour))


def main():
    green = lambda r, g, b: g > 2 * r + 30 and g > 2 * b + 30
    red = lambda r, g, b: r > 2 * g + 30 and r > 2 * b + 30
    first = App([PROGRAM])
    second = None
    try:
        if not first.wait('the first window reports its rows', lambda: 'name:Green' in first.controls):
            return
        show_surface(first, 'name:Green', 'Green', green, 'green')
        if not first.pick_from_menu('preview', 'copySurface', 'Copy Surface Data', "the preview's menu"):
            return
        targets = xclip_out('TARGETS').decode(errors='replace')
        check(SURFACE_TARGET in targets.split(), 'the surface is offered to other programs: %r' % targets)
        check('image/png' in targets.split(), 'and a PNG picture: %r' % targets)
        # The pointer rests where the menu item was, over the preview, whose hover box
        # then covers part of the ball: off the preview, and once the window has drawn
        # since, the screen shows the preview alone.
        px, py, pw, ph = first.controls['preview']
        xdotool('mousemove', px + pw + 40, py + ph + 40)
        first.fresh_frames(4)
        check_picture(first, xclip_out('image/png'))
        check_payload(xclip_out(SURFACE_TARGET))

        second = App([PROGRAM])
        if not second.wait('the second window reports its rows', lambda: 'content:Red' in second.controls):
            return
        # Red starts editing its mask: its content icon shows its own surface.
        show_surface(second, 'content:Red', 'Red', red, 'red')
        check('Red ff0000' in second.values.get('albedo', []), 'Red starts red')
        if not second.pick_from_menu('preview', 'pasteSurface', 'Paste Surface Data', "the preview's menu"):
            return
        second.wait('the second program pastes the first one\'s green surface over Red',
                    lambda: 'Red 00ff00' in second.values.get('albedo', []))
        preview_colour(second, green, 'Red\'s preview turns green')
        check(second.values.get('layers') == ['Red', 'Green'], 'the paste adds no layer')
        second.fresh_frames()
        wx, wy, ww, wh = second.controls['window']
        sx, sy, sw, sh = second.controls['settings']
        keep_shot((wx, wy, max(wx + ww, sx + sw) - wx, max(wy + wh, sy + sh) - wy), SHOT)
        check(os.path.exists(SHOT), 'the screenshot was written')
        for app in (first, second):
            app.settle(5)
        check('Green 00ff00' in first.values.get('albedo', []) and 'Red ff0000' in first.values.get('albedo', []),
              'the first program keeps its colours: %s' % first.values.get('albedo'))
        check(not first.errors and not second.errors,
              'no error logged: ' + '; '.join((first.errors + second.errors)[:3]))
    finally:
        for app in (second, first):
            if app:
                app.stop()
    finish()


if __name__ == '__main__':
    main()
