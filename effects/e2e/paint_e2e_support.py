"""What the painting end-to-end scripts share: the program started on a copy of the
scene, xdotool input and drags, the program's window box, waiting for the screen to show
something and keeping screens for a look. The scripts take PROGRAM SCENE
[SCREENSHOT_FOLDER]."""

import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'viewport', 'e2e'))
import e2e_app  # noqa: E402

failures = []
# How long a step may take to show at most. Every wait ends as soon as the screen shows
# what it waits for; this only bounds a run that went wrong. A loaded 2-core machine
# with the software renderer can take seconds a tick, and input queued behind a long
# stroke is handled a tick at a time.
PATIENCE = 240
# The plug-in that opens the scene, selects its project and frames it.
PLUGIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'paint_select_project.py')


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)
    return condition


def xdo(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


def dark(pixel):
    return max(pixel) < 40


def window_box(app, seconds=120):
    """The main window's box once it has its working size: under load the window shows
    small first and is laid out a few ticks later, so the same box must come twice."""
    end = time.time() + seconds
    last = None
    while time.time() < end:
        window = app.window_id(end - time.time())
        if window is None:
            return None
        out = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', window], capture_output=True, text=True,
                             timeout=30).stdout
        v = dict(line.split('=', 1) for line in out.split() if '=' in line)
        if all(k in v for k in ('X', 'Y', 'WIDTH', 'HEIGHT')):
            box = int(v['X']), int(v['Y']), int(v['WIDTH']), int(v['HEIGHT'])
            if box == last and box[2] >= 640 and box[3] >= 480:
                return box
            last = box
        time.sleep(0.5)
    return None


def own_scene(scene):
    """A copy of the scene in a folder of this run's own: the program autosaves beside
    the scene it opened, and the scripts that open the same scene may run side by side."""
    folder = tempfile.mkdtemp(prefix='paint-e2e-')
    atexit.register(shutil.rmtree, folder, True)
    copy = os.path.join(folder, os.path.basename(scene))
    shutil.copyfile(scene, copy)
    return copy


def wait_screen(box, predicate, seconds):
    """The rows of the box once predicate holds for them; None when it never does."""
    end = time.time() + seconds
    while time.time() < end:
        rows = e2e_app.capture(*box)
        if rows is not None and predicate(rows):
            return rows
        time.sleep(0.5)
    return None


def keep(folder, name, box):
    if folder:
        subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '%dx%d+%d+%d' % (box[2], box[3], box[0], box[1]),
                        os.path.join(folder, name)], timeout=60)


def settled(box, seconds, shown=lambda rows: True):
    """The rows of the box once they show what `shown` asks and three captures half a
    second apart agree."""
    end = time.time() + seconds
    previous, same = None, 0
    while time.time() < end:
        rows = e2e_app.capture(*box)
        same = same + 1 if rows is not None and rows == previous and shown(rows) else 0
        if same >= 2:
            return rows
        previous = rows
        time.sleep(0.5)
    return previous


def green(rows):
    """Where a tool-bar button is lit."""
    return {(i, j) for i, row in enumerate(rows) for j, p in enumerate(row) if p[1] > 150 and p[0] < 150 and p[2] < 120}


def pick_tool(box, key, seconds=PATIENCE):
    """Presses `key` until the tool bar lights another button (the tool bar offers the
    painting tools from its next rebuild on); False when it never does."""
    x, y, w, _ = box
    # The tool bar's row alone: the viewport below it never holds still (its background
    # is dithered anew each frame).
    bar = (x, y + 60, min(w, 600), 34)
    # The window shows black before its first frame, and the bar is rebuilt (its
    # selection tool lit) once the project is selected: the count to beat is the lit
    # bar's once it holds, not one taken before.
    idle = green(settled(bar, seconds, lambda rows: green(rows)) or [])
    end = time.time() + seconds
    while time.time() < end:
        xdo('key', key)
        if wait_screen(bar, lambda rows: len(green(rows) - idle) > 10, 5) is not None:
            return True
    return False


def start():
    """The program on a copy of the command line's scene: (app, box) once the scene is
    up and the window holds still; box is None after a failed check."""
    app = e2e_app.App(sys.argv[1], PLUGIN, own_scene(sys.argv[2]))
    if not check(app.wait(lambda r: r.get('ready'), 180) is not None, 'the plug-in opened the scene'):
        return app, None
    box = window_box(app)
    check(box is not None, 'the program shows its window')
    return app, box


def stop(app):
    # A scene changed by the test would ask whether to save: no clean quit.
    app.proc.kill()
    app.proc.wait(timeout=30)


def keep_screen(name, box):
    """The screen in the command line's folder, when one was given."""
    keep(sys.argv[3] if len(sys.argv) > 3 else None, name, box)


def show_map(region, predicate, x, y, seconds=PATIENCE):
    """The rows of region once it shows predicate after Alt+. (the project's current map
    on the meshes, with the pointer moved to x, y over the viewport first); None when it
    never does. A press that came before the project had a composite is repeated; a
    project of one map stays on it."""
    for attempt in range(3):
        xdo('mousemove', x + attempt, y)
        xdo('key', 'alt+period')
        rows = wait_screen(region, predicate, seconds / 3)
        if rows is not None:
            return rows
    return None


def drag(x0, x1, y, steps=20):
    """A left drag along row y, in steps a little apart, as a hand makes it."""
    xdo('mousemove', x0, y)
    xdo('mousedown', 1)
    for step in range(1, steps + 1):
        xdo('mousemove', x0 + (x1 - x0) * step // steps, y)
        time.sleep(0.05)
    xdo('mouseup', 1)


def finish():
    if failures:
        print('%d failure(s)' % len(failures))
        sys.exit(1)
    print('ok')
