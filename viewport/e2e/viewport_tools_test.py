#!/usr/bin/python3
"""End-to-end test of the viewport tools in the program itself, inside a virtual X server:
viewport_tools_test.py LANTRIX

The program starts in a folder of the test's own (not its install folder) with the
plug-in viewport_tools_plugin.py, which imports a cube 2 units across, selects its mesh, looks
at it from the front through an orthographic camera and reports the cube's position and
rotation, the selection's size and the scene's object count a few times a second. The
window is placed at the screen's corner at 1500 x 950; the cube is found on the screen
(light over the viewport's grey), which calibrates the view's pixels per unit. Then,
with xdotool, as a user would:
  1. "W" (the translate tool): a drag of the X arrow by D pixels moves the cube D
     pixels' worth of units;
  2. with "Translation Snapping" ticked in the tool bar, a drag of 2.2 units' worth moves
     it by exactly 2 (the half-unit step rounds it down);
  3. "T" (the transform tool): a drag on its Z ring keeps turning the cube after the
     pointer's motion has passed the screen's top edge (the ring locks the pointer and
     reads its relative motion);
  4. "M" (marquee): a rectangle with the cube in its corner, dragged with Ctrl held,
     takes the (selected) cube out of the selection;
  5. "M" again (ellipse): a rectangle centred on the cube selects it; the rectangle with
     the cube in its corner selects nothing (the ellipse misses the corner);
  6. a right click on empty space with nothing selected opens the add menu: its second
     entry ("Add Camera") adds an object to the scene;
  7. "M" once more is the marquee again: the rectangle with the cube in its corner
     selects it.
Every wait ends when the program shows or reports what it waits for; deadlines only
bound a run that went wrong."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_app  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
PLUGIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'viewport_tools_plugin.py')
PATIENCE = 60
WIDTH, HEIGHT = 1500, 950
# The viewport's part of the window in this layout is well inside these bounds.
VIEW = (330, 130, 1180, 900)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)
    return condition


def xdo(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


def latest(app):
    while not app.lines.empty():
        app.last = app.lines.get_nowait()
    return app.last


def settled_report(app, predicate, seconds=PATIENCE, still=3):
    """The report once the program has come to rest in a state that satisfies predicate:
    `still` reports in a row the same, the last of them satisfying it; None when that
    does not come in time. A drag is still under way after the first report that shows
    it (the program reports from its ticks, every quarter second of its time), and a
    snapped drag moves in steps, so the first report past a threshold is no result."""
    end = time.time() + seconds
    if app.wait(predicate, seconds) is None:
        return None
    run = [app.last]
    while time.time() < end:
        app.last = None
        now = app.wait(lambda r: True, max(0.5, end - time.time()))
        if now is None:
            return None
        run = run + [now] if now == run[-1] else [now]
        if len(run) >= still and predicate(now):
            return now
    return None


class Shot:
    """A captured part of the screen, read by screen coordinates; only the part a step
    looks at is captured (reading a whole screen into Python costs seconds)."""

    def __init__(self, region):
        x0, y0, x1, y1 = region
        self.x0, self.y0, self.w = x0, y0, x1 - x0
        self.raw = subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '%dx%d+%d+%d' %
                                   (x1 - x0, y1 - y0, x0, y0), '-depth', '8', 'rgb:-'], capture_output=True,
                                  timeout=60).stdout
        self.ok = len(self.raw) == (x1 - x0) * (y1 - y0) * 3

    def px(self, i, j):
        k = ((j - self.y0) * self.w + (i - self.x0)) * 3
        return self.raw[k], self.raw[k + 1], self.raw[k + 2]


def capture(region=(0, 0, WIDTH, HEIGHT)):
    shot = Shot(region)
    return shot if shot.ok else None


def wait_screen(predicate, seconds=PATIENCE, region=(0, 0, WIDTH, HEIGHT)):
    end = time.time() + seconds
    while time.time() < end:
        rows = capture(region)
        if rows is not None:
            found = predicate(rows)
            if found:
                return found
        time.sleep(0.5)
    return None


def cube_box(rows):
    """The cube's bounding box (light pixels inside the viewport), or None."""
    x0, y0, x1, y1 = VIEW
    light = [(i, j) for j in range(y0, y1) for i in range(x0, x1, 1) if sum(rows.px(i, j)) > 330]
    if len(light) < 400:
        return None
    xs = sorted(p[0] for p in light)
    ys = sorted(p[1] for p in light)
    # The ends of the sorted lists leave out a stray pointer or two.
    box = xs[5], ys[5], xs[-6], ys[-6]
    if abs((box[2] - box[0]) - (box[3] - box[1])) > 3:
        return None
    return box


def red(p):
    return p[0] > 180 and p[1] < 90 and p[2] < 90


def blue(p):
    return p[2] > 180 and p[0] < 90 and p[1] < 90


def x_arrow(cx, cy):
    """The X arrow's grab point (0.6 of its red run right of the centre) and its tip."""
    def find(rows):
        pixels = [(i, j) for j in range(cy - 6, cy + 7) for i in range(cx + 8, VIEW[2]) if red(rows.px(i, j))]
        if len(pixels) < 30:
            return None
        xs = sorted(p[0] for p in pixels)
        row = sorted(p[1] for p in pixels)[len(pixels) // 2]
        return int(cx + 0.6 * (xs[-1] - cx)), row, xs[-1]
    return find


def tick(app):
    """Waits for a report made after this call: the program has had a tick since, and
    handled the input sent before it."""
    app.last = None
    while not app.lines.empty():
        app.lines.get_nowait()
    app.wait(lambda r: True, 30)


def drag(app, x0, y0, x1, y1, key=None, steps=12):
    xdo('mousemove', x0, y0)
    if key:
        xdo('keydown', key)
    time.sleep(0.3)
    xdo('mousedown', 1)
    # A hand rests a moment on the handle before it moves.
    time.sleep(0.6)
    for step in range(1, steps + 1):
        xdo('mousemove', x0 + (x1 - x0) * step // steps, y0 + (y1 - y0) * step // steps)
        time.sleep(0.08)
    time.sleep(0.3)
    xdo('mouseup', 1)
    if key:
        time.sleep(0.2)
        xdo('keyup', key)


def press_tool(app, key):
    """The tool key with the pointer over the viewport; the tool changes at a tick."""
    xdo('mousemove', VIEW[0] + 20, VIEW[3] - 20)
    xdo('key', key)
    tick(app)
    tick(app)


def checkboxes(rows):
    """The tool bar's check boxes (dark squares or blue ticks) as centre points, left to
    right, along the row that holds the most of them."""
    best = []
    for j in range(55, 100):
        runs, start = [], None
        for i in range(400, WIDTH - 300):
            p = rows.px(i, j)
            box = sum(p) < 110 or (p[2] > 150 and p[0] < 120)
            if box and start is None:
                start = i
            elif not box and start is not None:
                if 9 <= i - start <= 16:
                    runs.append(((start + i) // 2, j))
                start = None
        if len(runs) > len(best):
            best = runs
    return best if len(best) >= 3 else None


def run(app, folder):
    if not check(app.wait(lambda r: r.get('ready'), 180) is not None, 'the plug-in set up its scene'):
        return
    window = app.window_id(60)
    if not check(window is not None, 'the program shows a window'):
        return
    xdo('windowmove', window, 0, 0)
    xdo('windowsize', window, WIDTH, HEIGHT)
    box = wait_screen(cube_box, region=VIEW)
    # The layout follows the new size a few ticks later: the box must come twice.
    again = None
    end = time.time() + PATIENCE
    while time.time() < end:
        time.sleep(0.5)
        again = wait_screen(cube_box, 20, region=VIEW)
        if again == box:
            break
        box = again
    if not check(box is not None and again == box, 'the cube shows still in the viewport'):
        return
    cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    ppu = (box[2] - box[0] + 1) / 2.0
    print('cube at %d,%d, %.1f pixels a unit' % (cx, cy, ppu), flush=True)

    # 1. The translate tool's X arrow.
    press_tool(app, 'w')
    arrow = wait_screen(x_arrow(cx, cy), region=(cx, cy - 6, VIEW[2], cy + 7))
    if not check(arrow is not None, '"W" shows the translate gizmo'):
        return
    gx, gy, _ = arrow
    start = latest(app)['position'][0]
    moved = 60
    drag(app, gx, gy, gx + moved, gy)
    report = settled_report(app, lambda r: r['position'][0] > start + 0.5 * moved / ppu)
    got = report['position'][0] - start if report else 0.0
    print('a %d-pixel drag moved the cube %.3f units (%.3f expected)' % (moved, got, moved / ppu), flush=True)
    check(abs(got - moved / ppu) <= 0.04 * moved / ppu + 1.0 / ppu,
          'a %d-pixel drag of the X arrow moves the cube %.3f units (%.3f expected)' % (moved, got, moved / ppu))

    # 2. Translation snapping ticked in the tool bar.
    boxes = wait_screen(checkboxes, 20, region=(400, 55, WIDTH - 300, 100))
    if check(boxes is not None, 'the translate tool shows its check boxes'):
        snap_box = boxes[1]
        xdo('mousemove', *snap_box)
        time.sleep(0.2)
        xdo('click', 1)
        ticked = wait_screen(lambda rows: any(blue(rows.px(snap_box[0] + dx, snap_box[1] + dy)) or rows.px(snap_box[0] + dx, snap_box[1] + dy)[2] > 150
                                              for dx in range(-4, 5) for dy in range(-4, 5)), 20,
                             region=(snap_box[0] - 4, snap_box[1] - 4, snap_box[0] + 5, snap_box[1] + 5))
        check(ticked, '"Translation Snapping" shows ticked')
        moved_x = int(cx + got * ppu)
        arrow = wait_screen(x_arrow(moved_x, cy), region=(moved_x, cy - 6, VIEW[2], cy + 7))
        if check(arrow is not None, 'the gizmo follows the cube'):
            gx, gy, _ = arrow
            base = latest(app)['position'][0]
            drag(app, gx, gy, gx + int(round(2.2 * ppu)), gy)
            report = settled_report(app, lambda r: r['position'][0] > base + 0.25)
            got = report['position'][0] - base if report else 0.0
            check(abs(got - 2.0) < 1e-3, 'a snapped drag of 2.2 units moves the cube %.4f units, not 2' % got)
        xdo('mousemove', *snap_box)
        time.sleep(0.2)
        xdo('click', 1)

    # 3. The transform tool's Z ring, dragged past the screen's top edge.
    press_tool(app, 't')
    position = latest(app)['position']
    px = int(round((box[0] + box[2]) / 2 + position[0] * ppu))

    def ring(rows):
        pixels = [(i, j) for j in range(VIEW[1], cy) for i in range(VIEW[0], px) if blue(rows.px(i, j))]
        if len(pixels) < 20:
            return None
        # The point of the ring nearest the upper-left diagonal.
        return min(pixels, key=lambda p: abs((px - p[0]) - (cy - p[1])) * 4 - (px - p[0]))
    point = wait_screen(ring, region=(VIEW[0], VIEW[1], px, cy))
    if check(point is not None, '"T" shows the transform gizmo\'s rings'):
        def turn(x, y, dy, steps):
            """Presses at x, y, moves dy a step `steps` times, releases: the turn in degrees."""
            before = latest(app)['rotation'][2]
            xdo('mousemove', x, y)
            tick(app)
            xdo('mousedown', 1)
            tick(app)
            for _ in range(steps):
                xdo('mousemove_relative', '--', 0, dy)
                time.sleep(0.1)
            tick(app)
            xdo('mouseup', 1)
            tick(app)
            after = latest(app)['rotation'][2]
            return abs((after - before + 180.0) % 360.0 - 180.0)
        # On the screen: 100 pixels down from the ring.
        inside = turn(point[0], point[1], 10, 10)
        # With the window moved up, the ring lies LIFT pixels below the screen's top edge;
        # the pointer moves 2 * LIFT up, so half of it would be past the edge.
        lift = 120
        xdo('windowmove', window, 0, lift - point[1])
        time.sleep(1.0)
        beyond = turn(point[0], lift, -10, 2 * lift // 10)
        xdo('windowmove', window, 0, 0)
        print('the ring turned %.1f degrees for 100 pixels, %.1f for %d pixels half past the screen edge' %
              (inside, beyond, 2 * lift), flush=True)
        check(inside > 10.0, 'a drag on the Z ring turns the cube (%.1f degrees)' % inside)
        # A pointer held at the edge would turn it lift / 100 times as far at most.
        check(beyond > 0.8 * inside * 2 * lift / 100.0, 'the ring keeps turning past the screen edge (%.1f degrees '
              'for %d pixels, %.1f for 100 on the screen)' % (beyond, 2 * lift, inside))
        time.sleep(1.0)

    # 4, 5. Marquee and ellipse. The cube is where the last drags left it.
    position = latest(app)['position']
    qx = int(round((box[0] + box[2]) / 2 + position[0] * ppu))
    qy = int(round((box[1] + box[3]) / 2 - position[1] * ppu))
    half = (box[2] - box[0]) // 2
    # The inscribed ellipse misses a corner square of side w when the rectangle is more
    # than 2w / (1 - 1 / sqrt 2), about 6.8w, across.
    size = int(15 * half)
    # The cube's upper-left corner a little inside the rectangle's.
    corner = (qx - half - 4, qy - half - 4, qx - half - 4 + size, qy - half - 4 + size)
    centred = (qx - 2 * half, qy - 2 * half, qx + 2 * half, qy + 2 * half)
    steps = [
        ('"M" (marquee), the rectangle with the cube in its corner and Ctrl held', corner, 'ctrl', False),
        ('"M" (ellipse), a rectangle centred on the cube', centred, None, True),
        ('the ellipse with the cube in its corner', corner, None, False),
    ]
    for what, (x0, y0, x1, y1), key, selected in steps:
        if what.startswith('"M"'):
            press_tool(app, 'm')
        drag(app, x0, y0, x1, y1, key, steps=10)
        check(settled_report(app, lambda r: r['cube'] == selected and r['selected'] == int(selected), 30) is not None,
              'after %s the cube is %s (%s objects selected)' % (what, 'selected' if selected else 'not selected',
                                                                 latest(app)['selected']))

    # 6. The add menu on empty space, with nothing selected.
    objects = latest(app)['objects']
    at = (VIEW[0] + 60, VIEW[1] + 60)
    menu_region = (at[0], at[1], at[0] + 400, min(at[1] + 400, HEIGHT))
    before = capture(menu_region)
    xdo('mousemove', *at)
    time.sleep(0.3)
    xdo('click', 3)

    def menu(rows):
        # Text lines of the menu: rows below and right of the click holding bright text.
        lines, inside = [], False
        for j in range(at[1], min(at[1] + 400, HEIGHT)):
            bright = sum(1 for i in range(at[0], at[0] + 400) if sum(rows.px(i, j)) > 450 and
                         sum(before.px(i, j)) < 450)
            if bright >= 3 and not inside:
                lines.append(j)
            inside = bright >= 3
        if len(lines) < 8:
            return None
        # The first entry's left end.
        left = min(i for j in range(lines[0], lines[0] + 6) for i in range(at[0], at[0] + 400)
                   if sum(rows.px(i, j)) > 450 and sum(before.px(i, j)) < 450)
        return left, lines
    found = wait_screen(menu, 30, region=menu_region)
    if check(found is not None, 'a right click on empty space opens a menu of entries'):
        left, lines = found
        # The second entry's text is "Add Camera".
        xdo('mousemove', left + 20, lines[1] + 5)
        time.sleep(0.3)
        xdo('click', 1)
        check(settled_report(app, lambda r: r['objects'] == objects + 1, 30) is not None,
              'its "Add Camera" adds an object (%s, not %d)' % (latest(app)['objects'], objects + 1))

    # 5 again: "M" comes back to the marquee, whose rectangle takes the cube in its corner.
    press_tool(app, 'm')
    drag(app, *corner, steps=10)
    check(settled_report(app, lambda r: r['cube'], 30) is not None,
          'after "M" (the marquee again) the rectangle with the cube in its corner selects it')


def main():
    folder = tempfile.mkdtemp(prefix='viewport-tools-e2e-')
    try:
        # Started from a folder of its own: the program finds its data beside itself.
        os.chdir(folder)
        # A home of its own: tool settings a user (or an earlier run) saved, such as
        # snapping left ticked, would change what the drags do.
        home = os.path.join(folder, 'home')
        os.makedirs(home)
        os.environ['HOME'] = home
        os.environ['XDG_DATA_HOME'] = os.path.join(home, '.local', 'share')
        app = e2e_app.App(PROGRAM, PLUGIN, folder)
        try:
            run(app, folder)
        finally:
            app.proc.kill()
            app.proc.wait(timeout=30)
    finally:
        shutil.rmtree(folder, True)
    if failures:
        print('%d failure(s)' % len(failures))
        return 1
    print('PASS: translate, snapping, the ring past the edge, marquee, ellipse, Ctrl removing and the add menu')
    return 0


if __name__ == '__main__':
    sys.exit(main())
