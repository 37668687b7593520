#!/usr/bin/python3
"""End-to-end test of the Materials window beside a viewport, inside a virtual X server:
materials_e2e_test.py PROGRAM

A sphere whose sub-mesh has the unlit "Red" and the unlit "Blue" in the palette:
- the palette's tiles show their colours, the viewport's centre shows red;
- dragging Blue's tile onto the sphere assigns Blue and the viewport's centre turns blue;
- Ctrl+Z gives the sphere Red again;
- the palette's copy of Blue is listed by the X clipboard as "application/qorv-lq4-Material",
  and the paste of a second program makes a new, uniquely named material there;
- selecting "Stack" (three height layers) shows its rows in the layers editor; dragging
  the top row onto the lower half of the middle one puts it directly above the base, and
  a double click on a row's name renames the layer in place, and Ctrl+Z takes the rename
  back while the base keeps the name a script gave it (with LANTRIX_TEST_IMAGES set, the
  screen during the drag, after it and after the undo goes to
  materials_e2e_{drag,rows,undo}.png);
and no error is logged. Every wait ends as soon as the expected report arrives (the
software renderer may tick slowly)."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'e2e'))
from reported_program import App, check, failures, xdotool  # noqa: E402

PROGRAM = sys.argv[1]
STARTUP = 200  # seconds a program may take to show its first frame (the test's time-out is 300)


def colour_at(x, y, size=4):
    """The mean colour of a small square of the screen, or None."""
    raw = subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '%dx%d+%d+%d' % (size, size, x - size // 2,
                          y - size // 2), '-depth', '8', 'rgb:-'], capture_output=True, timeout=60).stdout
    if len(raw) != size * size * 3:
        return None
    return tuple(sum(raw[i::3]) // (size * size) for i in range(3))


def is_red(c):
    return c is not None and c[0] > 150 and c[1] < 80 and c[2] < 80


def is_blue(c):
    return c is not None and c[2] > 150 and c[0] < 80 and c[1] < 80


def shows(app, what, name, test, seconds=40):
    """Waits until the centre of the control `name` shows a colour passing `test`."""
    end = time.time() + seconds
    seen = None
    while time.time() < end:
        seen = colour_at(*app.centre(name))
        if test(seen):
            return True
        app.pump(0.5)
    return check(False, '%s (saw %s)' % (what, seen))


def folder_for_images():
    return os.environ.get('LANTRIX_TEST_IMAGES')


def screenshot(name):
    folder = folder_for_images()
    if folder:
        os.makedirs(folder, exist_ok=True)
        subprocess.run(['/usr/bin/import', '-window', 'root', os.path.join(folder, name)], timeout=60, check=False)


def layer_rows(app):
    """The layers editor's rows: a drag to the insertion line and a rename in place."""
    # The palette reports its tiles again after a rebuild (the copy before may cause one).
    if not app.wait('the palette shows Stack', lambda: 'tile:Stack' in app.controls, 30):
        return
    x, y = app.centre('tile:Stack')
    xdotool('mousemove', x, y, 'click', '1')
    shown = lambda: app.values.get('layers') == ['Ground', 'One', 'Two'] and 'row:Two' in app.controls
    if not app.wait('the layers editor shows the rows of Stack, base first', shown, 30):
        print('saw rows %s' % app.values.get('layers'))
        return
    # The press on the name selects the row, which then shows its settings and moves the
    # rows below it: the target is read once that layout is reported.
    tx, ty = app.centre('row:Two')
    below = app.controls['row:One']
    def next_frames(frames=2):
        # The program takes one pointer event a tick: on a busy machine moves sent faster
        # than its frames arrive together and the drag never passes its threshold.
        start = app.values.get('tick', 0)
        app.wait_quietly(lambda: app.values.get('tick', 0) >= start + frames, 10)

    xdotool('mousemove', tx, ty, 'mousedown', '1')
    app.wait_quietly(lambda: app.controls.get('row:One') != below, 3)
    next_frames(3)
    ox, oy = app.centre('row:One', 0.85)  # the lower half (screen rows run downwards)
    steps = 8
    for i in range(1, steps + 1):
        xdotool('mousemove', tx + (ox - tx) * i // steps, ty + (oy - ty) * i // steps)
        next_frames()
    screenshot('materials_e2e_drag.png')
    xdotool('mouseup', '1')
    if not app.wait('the top row dropped on the middle one\'s lower half goes directly above the base',
                    lambda: app.values.get('layers') == ['Ground', 'Two', 'One'], 15):
        return
    app.wait('the move is an undo step', lambda: app.values.get('undo') == 'Reorder material layers', 10)
    app.wait_quietly(lambda: 'row:One' in app.controls and app.controls['row:One'][1] < app.controls['row:Two'][1], 5)
    # The double-click window counts the program's frames (0.1 s each here: about three
    # frames): on a busy or an idle machine one pause between the clicks may not fit, so
    # others are tried, up to pauses longer than a frame takes on two busy cores.
    nx, ny = app.centre('row:One')
    xdotool('mousemove', nx, ny)
    renamed = lambda: app.values.get('layers') == ['Ground', 'Two', 'Rust']
    def click_in_frames(frames):
        # The second click at least `frames` ticks after the first one went out.
        start = app.values.get('tick', 0)
        xdotool('click', '1')
        app.wait_quietly(lambda: app.values.get('tick', 0) >= start + frames, 10)
        xdotool('click', '1')

    for attempt in range(3):
        click_in_frames(2)
        if not app.wait_quietly(lambda: app.values.get('renaming') == 'One', 3):
            continue
        xdotool('type', 'Rust')
        xdotool('key', 'Return')
        if app.wait_quietly(renamed, 3):
            break
    for delay in (60, 120, 30, 200, 90, 350, 600, 900) if not renamed() else ():
        xdotool('click', '--repeat', '2', '--delay', delay, '1')
        if not app.wait_quietly(lambda: app.values.get('renaming') == 'One', 3):
            continue
        xdotool('type', 'Rust')
        xdotool('key', 'Return')
        if app.wait_quietly(renamed, 3):
            break
    check(renamed(), 'a double click and typing rename the layer in place (saw %s)' % app.values.get('layers'))
    app.wait('the rename is an undo step', lambda: app.values.get('undo') == 'Rename material layer', 10)
    screenshot('materials_e2e_rows.png')
    # Ctrl+Z takes the rename back; the base keeps the name a script gave it.
    vx, vy = app.centre('viewport')
    xdotool('mousemove', vx, vy)
    undone = lambda: app.values.get('layers') == ['Ground', 'Two', 'One']
    for _ in range(4):
        xdotool('key', 'ctrl+z')
        if app.wait_quietly(lambda: undone() or app.values.get('undo') != 'Rename material layer', 10):
            break
    check(app.wait_quietly(undone, 10),
          'Ctrl+Z undoes the rename and the base keeps its name (saw %s)' % app.values.get('layers'))
    check(len(app.values.get('materials', [])) == len(set(app.values.get('materials', []))),
          'the palette holds one entry a material after the undo: %s' % app.values.get('materials'))
    if folder_for_images():
        start = app.values.get('tick', 0)
        app.wait_quietly(lambda: app.values.get('tick', 0) >= start + 3, 10)
    screenshot('materials_e2e_undo.png')


def main():
    first = App([PROGRAM])
    second = None
    try:
        # A program's first frame compiles its pipelines on the software device: beside the
        # race pass's two dozen other tests it took over a minute.
        if not first.wait('the window reports its tiles and the viewport',
                          lambda: all(k in first.controls for k in ('tile:Red', 'tile:Blue', 'viewport', 'copy')),
                          STARTUP):
            return
        listed = lambda app: [m for m in app.values.get('materials', []) if m in ('Blue', 'Red')] == ['Blue', 'Red']
        first.wait('the palette lists both materials, Blue first', lambda: listed(first))
        first.wait('the sphere starts with Red', lambda: first.values.get('assigned') == 'Red')
        first.wait('the viewport rendered', lambda: first.values.get('rendered', 0) >= 2, 60)
        shows(first, "Red's tile shows red", 'tile:Red', is_red)
        shows(first, "Blue's tile shows blue", 'tile:Blue', is_blue)
        shows(first, 'the sphere shows red', 'viewport', is_red)

        # Drag Blue's tile onto the sphere in small steps, so the palette sees the drag
        # start and the viewport the drag arrive.
        bx, by = first.centre('tile:Blue')
        vx, vy = first.centre('viewport')
        xdotool('mousemove', bx, by, 'mousedown', '1')
        steps = 12
        for i in range(1, steps + 1):
            xdotool('mousemove', bx + (vx - bx) * i // steps, by + (vy - by) * i // steps)
            first.pump(0.1)
        for _ in range(5):
            first.pump(0.1)
        xdotool('mouseup', '1')
        first.wait('dropping Blue on the sphere assigns it', lambda: first.values.get('assigned') == 'Blue')
        shows(first, 'the sphere turns blue', 'viewport', is_blue)

        # Ctrl+Z once the drop's undo step is recorded. On a busy machine a key can reach
        # the window before it takes keys again after the drag: while the history still
        # stands on the drop's step the key was lost, and it is typed again (never twice
        # for one undo).
        first.wait('the drop is an undo step', lambda: first.values.get('undo', '') != '', 10)
        drop_step = first.values.get('undo', '')
        xdotool('mousemove', vx, vy)
        for _ in range(4):
            xdotool('key', 'ctrl+z')
            if first.wait_quietly(lambda: first.values.get('assigned') == 'Red' or
                                  first.values.get('undo', '') != drop_step, 10):
                break
        first.wait('Ctrl+Z restores Red', lambda: first.values.get('assigned') == 'Red')

        # Select Blue and copy it: another desktop program sees the palette's type.
        xdotool('mousemove', bx, by, 'click', '1')
        cx, cy = first.centre('copy')
        xdotool('mousemove', cx, cy, 'click', '1')
        targets = ''
        end = time.time() + 20
        while time.time() < end and 'application/qorv-lq4-Material' not in targets:
            first.pump(0.3)
            targets = subprocess.run(['xclip', '-selection', 'clipboard', '-t', 'TARGETS', '-o'],
                                     capture_output=True, text=True, timeout=10).stdout
        check('application/qorv-lq4-Material' in targets.split(), 'the clipboard lists the material type: ' + targets)

        layer_rows(first)

        second = App([PROGRAM])
        if second.wait('the second program reports its controls', lambda: 'paste' in second.controls, STARTUP):
            second.wait('the second program lists its materials', lambda: listed(second))
            before = list(second.values.get('materials', []))
            px, py = second.centre('paste')
            xdotool('mousemove', px, py, 'click', '1')
            fresh = lambda: [m for m in second.values.get('materials', []) if m not in before]
            if second.wait('the paste makes a new material', lambda: len(fresh()) == 1):
                check(fresh()[0].startswith('Blue'), 'the pasted material is named after Blue: ' + fresh()[0])
        for app in (first, second):
            if app:
                for _ in range(10):
                    app.pump(0.05)
                check(not app.errors, 'no error logged: ' + '; '.join(app.errors[:3]))
    finally:
        first.stop()
        if second:
            second.stop()
    print('%s: %d check(s) failed' % ('FAIL' if failures else 'PASS', len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
