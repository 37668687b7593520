#!/usr/bin/python3
"""End-to-end test of imported animation in the program itself, inside a virtual X server:
tube_scrub_test.py LANTRIX TUBE.fbx

The program starts in the Animate workspace with the plug-in tube_scrub_plugin.py, which
imports the tube Blender exported (skinned to two bones, with a shape key), reads its
vertices as a script poses it at frames 0, 5, 10 and 15, leaves the timeline at frame 10,
and then reports every frame update the current frame and, at those frames, how far the
vertices are from the script's and from the frame-0 pose. First the user deletes the tube
with the outline's delete button and undoes (Ctrl+Z): it comes back at the frame the
script set, bent as there (the script's frame change is a state of its own, so the undo
does not take it back with the deletion). Then the user holds the button on the timeline's ruler and
drags to frames 5, 10 and 15 and back to 0: at each the plug-in reads the pose the script
read (the tube bends by frame 10: the upper bone turns 60 degrees), and the viewport shows
the bent tube at frame 10 and the straight one again at 0. Then the user drags back to
frame 10, deletes the tube with the outline's delete button and undoes (Ctrl+Z): the tube
comes back at frame 10 in its frame-10 pose, read by the plug-in and seen on the screen.
Waits end on the program's reports; deadlines only bound a run that went wrong."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'viewport', 'e2e'))
import e2e_app  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
TUBE = os.path.abspath(sys.argv[2])
PLUGIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'tube_scrub_plugin.py')
WIDTH, HEIGHT = 1280, 800
# In the Animate workspace: the scene outline's delete button (the red cross above the
# tree), the imported model's row and an empty row below the tree.
DELETE_BUTTON = (287, 133)
MODEL_ROW = (66, 243)
EMPTY_OUTLINE = (150, 420)
PATIENCE = 30
START = time.time()
failures = []


def note(text):
    print('%5.1f s  %s' % (time.time() - START, text), flush=True)


def check(condition, what):
    if not condition:
        failures.append(what)
        note('FAIL: ' + what)
    return condition


def xdo(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


def settled(app):
    """The report of a frame update begun after this call: input sent before it has been
    handled."""
    while not app.lines.empty():
        app.last = app.lines.get_nowait()
    seen = app.last.get('update', 0) if app.last else 0
    return app.wait(lambda r: r.get('update', 0) >= seen + 2, PATIENCE)


def at_frame(app, x, y, target):
    """With the button held on the ruler, moves the pointer until the current frame is
    target; the report there, and the pointer's x."""
    pointer = x
    for _ in range(40):
        # (xdotool's --sync waits for motion: never to where the pointer is.)
        if x != pointer:
            xdo('mousemove', '--sync', x, y)
            pointer = x
        report = settled(app)
        if report is None:
            return None, x
        if report['frame'] == target:
            return report, x
        step = target - report['frame']
        x += max(-20, min(20, step * 2)) if abs(step) > 1 else step
    return None, x


def viewport_pixels(name=None):
    # The viewport's middle, where the tube stands.
    if name and os.environ.get('LANTRIX_E2E_SHOTS'):
        subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '440x420+420+130',
                        os.path.join(os.environ['LANTRIX_E2E_SHOTS'], name)], timeout=60)
    return e2e_app.capture(420, 130, 440, 420)


def run(app):
    ready = app.wait(lambda r: r.get('ready'), 180)
    if not check(ready is not None, 'the plug-in imported the tube and read its poses; last report: %s' % app.last):
        return
    note('the plug-in read the tube at frames 0, 5, 10 and 15')
    window = app.window_id(60)
    if not check(window is not None, 'the program shows a window'):
        return
    xdo('windowmove', window, 0, 0)
    xdo('windowsize', window, WIDTH, HEIGHT)
    settled(app)
    report = settled(app)
    if not check(report is not None and report['frame'] == 10 and report.get('bend', 0) > 1.0,
                 'the plug-in left the tube bent at frame 10; last report: %s' % app.last):
        return
    if not delete_and_undo(app, top_of(viewport_pixels('tube-script-10.png')), 'the script set'):
        return
    shots = {}

    # The ruler is the timeline's top row, below its tab: pressed there (top down, before
    # the play buttons under it) the current frame follows the pointer.
    x = 330
    found = None
    for y in range(590, 640, 3):
        xdo('mousemove', '--sync', x, y)
        xdo('mousedown', 1)
        report = settled(app)
        if report is not None and report['frame'] != 10:
            found = y
            break
        xdo('mouseup', 1)
    if found is None and os.environ.get('LANTRIX_E2E_SHOTS'):
        subprocess.run(['/usr/bin/import', '-window', 'root', os.path.join(os.environ['LANTRIX_E2E_SHOTS'],
                                                                           'tube-ruler.png')], timeout=60)
    if not check(found is not None, 'a press on the timeline\'s ruler moves the current frame; last report: %s' %
                 app.last):
        return
    note('the ruler at y %d, frame %d at x %d' % (found, app.last['frame'], x))
    reached = {}
    for target in (5, 10, 15, 0):
        report, x = at_frame(app, x, found, target)
        reached[target] = x
        if not check(report is not None, 'dragging along the ruler reaches frame %d; last report: %s' %
                     (target, app.last)):
            break
        note('frame %d at x %d: %.2g from the script\'s pose, %.3g from frame 0' %
             (target, x, report['error'], report['bend']))
        check(report['error'] < 1e-3, 'at frame %d the plug-in reads the pose the script read (%g off)' %
              (target, report['error']))
        if target == 10:
            check(report['bend'] > 1.0, 'at frame 10 the tube is bent (%g m from frame 0)' % report['bend'])
            settled(app)
            shots[target] = viewport_pixels('tube-%d.png' % target)
        elif target == 0:
            settled(app)
            shots[target] = viewport_pixels('tube-%d.png' % target)
        else:
            check(report['bend'] > 0.1, 'at frame %d the tube is posed (%g from frame 0)' % (target, report['bend']))
    top = top_of
    bent, straight = shots.get(10), shots.get(0)
    if check(bent is not None and straight is not None, 'the viewport is captured at frames 10 and 0'):
        note('the tube\'s top on the screen at frame 10: row %s, at frame 0: row %s' % (top(bent), top(straight)))
        check(top(bent) is not None and top(straight) is not None and top(bent) > top(straight) + 30,
              'the viewport shows the tube bent towards the camera at frame 10 and straight at 0 (its top at '
              'rows %s and %s)' % (top(bent), top(straight)))
    xdo('mouseup', 1)
    if 10 in reached and bent is not None:
        # Back to frame 10 on the ruler (the release ends that frame change), then the
        # same deletion and undo.
        xdo('mousemove', '--sync', reached[10], found)
        xdo('mousedown', 1)
        report, x = at_frame(app, reached[10], found, 10)
        xdo('mouseup', 1)
        if check(report is not None, 'dragging along the ruler reaches frame 10 again; last report: %s' % app.last):
            # The undo brought the tube back unselected: the user selects it first.
            xdo('mousemove', '--sync', *MODEL_ROW)
            xdo('click', 1)
            delete_and_undo(app, top(bent), 'the ruler reached')


def top_of(rows):
    """The tube's top as the viewport shows it: the first row, from the top, whose middle
    differs from the backdrop at its left edge (the backdrop changes only downwards)."""
    for y, row in enumerate(rows or []):
        if max(abs(a - b) for a, b in zip(row[len(row) // 2], row[10])) > 8:
            return y
    return None


def delete_and_undo(app, bent_top, how):
    """At frame 10, bent, the tube deleted with the outline's delete button, then Ctrl+Z:
    the tube is back at frame 10, bent as it was there, for the plug-in and on the screen.
    False when a step did not happen at all."""
    settled(app)
    xdo('mousemove', '--sync', *DELETE_BUTTON)
    xdo('click', 1)
    # Away from the button before its tooltip comes up over the viewport's left edge.
    xdo('mousemove', '--sync', *EMPTY_OUTLINE)
    gone = app.wait(lambda r: r.get('gone'), PATIENCE)
    if not check(gone is not None, 'the outline\'s delete button removes the tube at the frame %s; last report: %s' %
                 (how, app.last)):
        return False
    xdo('key', 'ctrl+z')
    back = app.wait(lambda r: not r.get('gone') and r['update'] > gone['update'], PATIENCE)
    if not check(back is not None, 'Ctrl+Z brings the tube back; last report: %s' % app.last):
        return False
    report = settled(app)
    note('deleted at frame %d (%s), undone: frame %s, %s from the script\'s pose, %s from frame 0' %
         (gone['frame'], how, report['frame'], report.get('error'), report.get('bend')))
    check(report['frame'] == 10, 'the undo keeps the frame %s (10, not %d)' % (how, report['frame']))
    check(report.get('error') is not None and report['error'] < 1e-3 and report['bend'] > 1.0,
          'the tube comes back in its frame-10 pose (%s from it, %s from frame 0)' %
          (report.get('error'), report.get('bend')))
    # The screen shows a frame some ticks after the one reported (frames in flight on a
    # loaded machine): it is read until it shows the pose, or PATIENCE runs out.
    end = time.time() + PATIENCE
    reads = 0
    while True:
        shown = top_of(viewport_pixels())
        reads += 1
        if (shown is not None and bent_top is not None and abs(shown - bent_top) <= 3) or time.time() >= end:
            break
        settled(app)
    if os.environ.get('LANTRIX_E2E_SHOTS'):
        viewport_pixels('tube-undo-%s.png' % how.split()[1])
    note('the tube\'s top on the screen after the undo: row %s (row %s before the delete), read %d time(s)' %
         (shown, bent_top, reads))
    check(shown is not None and bent_top is not None and abs(shown - bent_top) <= 3,
          'the viewport shows the tube bent again after the undo (its top at row %s, %s before)' % (shown, bent_top))
    return True

def main():
    folder = tempfile.mkdtemp(prefix='tube-scrub-e2e-')
    try:
        os.chdir(folder)
        home = os.path.join(folder, 'home')
        user = os.path.join(home, '.local', 'share', 'Quorvane Lantrix 5')
        os.makedirs(user)
        os.environ['HOME'] = home
        os.environ['XDG_DATA_HOME'] = os.path.join(home, '.local', 'share')
        # The workspace with the timeline under the viewport; the shipped workspaces in
        # place, as after a first run (a first run starts in the default one).
        shutil.copytree(os.path.join(os.path.dirname(PROGRAM), '..', 'share', 'lantrix', 'data', 'workspace'),
                        os.path.join(user, 'workspaces'))
        with open(os.path.join(user, 'prefs.txt'), 'w') as prefs:
            prefs.write('activeWorkspace Animate\n')
        app = e2e_app.App(PROGRAM, PLUGIN, TUBE, report_pipe=True)
        try:
            run(app)
        finally:
            app.proc.kill()
            app.proc.wait(timeout=30)
    finally:
        shutil.rmtree(folder, True)
    if failures:
        note('%d failure(s)' % len(failures))
        return 1
    note('PASS: scrubbing the ruler poses the imported tube as the script does, the viewport shows it, and undoing '
         'its deletion brings it back at the frame and in the pose it had')
    return 0


sys.exit(main())
