#!/usr/bin/python3
"""End-to-end test of subdivision inside a virtual X server:
subdivision_e2e_test.py PROGRAM [SCREENSHOT_FOLDER]

A cube seen face-on in an orthographic view fills the box around its silhouette. The
user ticks "Subdivide" in the cube's panel (level 1: 48 triangles), then, once the
viewport keeps its picture, empties the level's text with BackSpace, types 3 and presses
Return (768 triangles): the viewport must draw anew, and the cube rounds off, so its
silhouette fills only about 0.8 of its box, which is about 0.85 of the cube's width. The screen is judged as the user
sees it; every step waits for the program's report of the new mesh and for frames
rendered after it, not for time. With a folder, the two screens are kept there.

Then the user drags along the timeline's ruler: the current frame follows the pointer and
each frame poses the keyed cube; dragged back to the start, the cube is home. Last, a
double click on the height curve in the curve editor adds a key, named "Add Keyframe" in
the undo history, and Ctrl+Z takes it away again."""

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


def xdo(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


def backdrop(pixel):
    r, g, b = pixel
    return b > 120 and r < 60 and g < 60


def silhouette_fill(rows):
    """The share of the silhouette's bounding box that the silhouette covers, and the
    box. The silhouette is the region of non-backdrop pixels around the viewport's
    centre, where the framed cube lies; the viewport's bar and marks are not part of it."""
    h, w = len(rows), len(rows[0])
    start = (w // 2, h // 2)
    if backdrop(rows[start[1]][start[0]]):
        return 0.0, None
    seen = {start}
    todo = [start]
    while todo:
        x, y = todo.pop()
        for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if 0 <= n[0] < w and 0 <= n[1] < h and n not in seen and not backdrop(rows[n[1]][n[0]]):
                seen.add(n)
                todo.append(n)
    xs = [x for x, _ in seen]
    ys = [y for _, y in seen]
    box = (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
    return len(seen) / float(box[2] * box[3]), box


def keep(name, x, y, w, h):
    if KEEP:
        subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '%dx%d+%d+%d' % (w, h, x, y),
                        os.path.join(KEEP, name)], timeout=60)


def main():
    app = e2e_app.App(PROGRAM)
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

        # Shown: rendered anew after the mesh changed, then kept for some ticks (the
        # picture is final).
        def shown(triangles, what):
            state = app.wait(lambda r: r.get('triangles') == triangles and r.get('renders', 0) >= 1 and
                             r.get('still', 0) >= 5, 180)
            check(state is not None, what + '; last report: %s' % app.last)
            return state

        def fill(name):
            rows = e2e_app.capture(wx + vx, wy + vy, vw, vh)
            keep(name, wx, wy, 800, 900)
            if not check(rows is not None, 'the screen is captured'):
                return 0.0, None
            return silhouette_fill(rows)

        if not shown(12, 'the cube shows its 12 triangles'):
            return
        before, box = fill('cube.png')
        box0 = box
        print('level 0: fill %.3f of box %s' % (before, box), flush=True)
        check(box is not None and box[2] > 20 and box[3] > 20, 'the cube is seen in the viewport')
        check(before >= 0.97, 'the unsubdivided cube fills its box (%.3f)' % before)

        sx, sy, sw, sh = rects['subdivide']
        xdo('mousemove', '--sync', wx + sx + min(8, sw // 2), wy + sy + sh // 2)
        xdo('click', 1)
        if not shown(48, '"Subdivide" gives level 1: 48 triangles'):
            return

        # Each step waits until the program has seen it: the box takes the keyboard and
        # the viewport settles on a kept picture (a level drawn only while something else
        # redraws would pass otherwise), BackSpace empties the box, the 3 is typed, and
        # Return applies it.
        # A click that a busy program never reports is made again: clicking a box that
        # has the keyboard changes nothing.
        lx, ly, lw, lh = rects['level']
        xdo('mousemove', '--sync', wx + lx + lw - 4, wy + ly + lh // 2)
        for attempt in range(6):
            xdo('click', 1)
            if app.wait(lambda r: r.get('focus') == 1, 30) is not None:
                break
        if not check(app.wait(lambda r: r.get('focus') == 1 and r.get('still', 0) >= 10, 180) is not None,
                     'the level box takes the keyboard and the viewport keeps its picture; last report: %s' %
                     app.last):
            return
        xdo('key', 'ctrl+a')
        xdo('key', 'BackSpace')
        if not check(app.wait(lambda r: r.get('text') == '' and r.get('focus') == 1, 180) is not None,
                     'BackSpace empties the level box; last report: %s' % app.last):
            return
        xdo('type', '3')
        if not check(app.wait(lambda r: r.get('text') == '3', 180) is not None,
                     'the level box shows 3; last report: %s' % app.last):
            return
        xdo('key', 'Return')
        state = shown(768, 'typing 3 gives level 3: 768 triangles')
        if not state:
            return
        check(state.get('level') == 3, 'the applied level is 3 (%s)' % state.get('level'))
        level0_box = box0
        after, box = fill('level3.png')
        print('level 3: fill %.3f of box %s' % (after, box), flush=True)
        check(0.7 <= after <= 0.9, 'the level-3 cube fills about 0.8 of its box (%.3f)' % after)
        # The limit surface lies inside the cube: about 0.85 of its width.
        check(box is not None and level0_box is not None and box[2] <= 0.9 * level0_box[2],
              'the level-3 cube is narrower than the cube (%s against %s)' % (box, level0_box))

        # Scrubbing: the button held on the timeline's ruler and dragged to the right
        # moves the current frame, and every frame seen poses the (subdivided) cube at its
        # keys (2 units a frame up to frame 30, held after); dragged back to the left edge
        # it comes home. Each step waits for the program's report of a new frame.
        def posed(r):
            return 'frame' in r and abs(r['y'] - 2.0 * min(r['frame'], 30)) < 0.05

        rx, ry, rw, rh = rects['ruler']
        if not check(rw > 40 and rh > 4, 'the timeline shows its ruler (%s)' % (rects['ruler'],)):
            return
        ruler_y = wy + ry + rh // 2
        xdo('mousemove', '--sync', wx + rx + 2, ruler_y)
        xdo('mousedown', 1)
        frames = []
        for k in range(1, 6):
            xdo('mousemove', '--sync', wx + rx + rw * k // 12, ruler_y)
            last = frames[-1] if frames else 0
            state = app.wait(lambda r: r.get('frame', 0) > last and posed(r), 60)
            if not check(state is not None, 'dragging along the ruler reaches a later frame, posed; last report: %s' %
                         app.last):
                break
            frames.append(state['frame'])
        xdo('mousemove', '--sync', wx + rx, ruler_y)
        xdo('mouseup', 1)
        print('scrubbed frames %s' % frames, flush=True)
        check(len(frames) == 5 and frames[-1] > 30, 'the drag crossed the keys (%s)' % frames)
        check(app.wait(lambda r: r.get('frame') == 0 and posed(r), 60) is not None,
              'dragged back to the ruler\'s start the cube is home; last report: %s' % app.last)

        # The curve editor: a double click on the height curve keys it there ("Add
        # Keyframe", an undo step of its own once the button is up); Ctrl+Z removes the
        # key. A double click a busy program saw as two single clicks is made again (a
        # single click on the curve adds nothing); the key is typed again while the
        # history still stands on the added key's step.
        state = app.wait(lambda r: r.get('keys') == 2 and 'curve' in r, 30)
        if not check(state is not None, 'the curve editor shows the cube\'s two keys; last report: %s' % app.last):
            return
        cx, cy = state['curve']
        xdo('mousemove', '--sync', wx + cx, wy + cy)
        added = None
        for attempt in range(4):
            xdo('click', '--repeat', 2, '--delay', 60, 1)
            added = app.wait(lambda r: r.get('keys') == 3 and r.get('undo') == 'Add Keyframe', 20)
            if added is not None:
                break
        if not check(added is not None, 'a double click on the curve adds a key named "Add Keyframe"; last report: %s' %
                     app.last):
            return
        undone = None
        for attempt in range(4):
            xdo('key', 'ctrl+z')
            undone = app.wait(lambda r: r.get('keys') == 2 and r.get('undo') != 'Add Keyframe', 20)
            if undone is not None:
                break
        print('double click: %d keys, undo step "%s"' % (added['keys'], added['undo']), flush=True)
        check(undone is not None, 'Ctrl+Z removes the added key; last report: %s' % app.last)
    finally:
        app.stop()


main()
if failures:
    print('%d failure(s)' % len(failures))
    sys.exit(1)
print('subdivision end-to-end: ok')
