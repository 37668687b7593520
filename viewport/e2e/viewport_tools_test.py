#!/usr/bin/python3
"""End-to-end test of the viewport tools in the program itself, inside a virtual X server:
viewport_tools_test.py LANTRIX

The program starts in a folder of the test's own (not its install folder) with the
plug-in viewport_tools_plugin.py, which imports a cube 2 units across, selects the
imported model (its group), looks at it from the front through an orthographic camera and
reports, every frame, the model's position and rotation, the selection and the scene's
object count. The window is placed at the screen's corner at 1000 x 680; the cube is
found on the screen (light over the viewport's grey), which calibrates the view's pixels
per unit. Then, with xdotool, as a user would:
  1. "W" (the translate tool): a drag of the X arrow by D pixels moves the model D
     pixels' worth of units;
  2. with "Translation Snapping" ticked in the tool bar, a drag of 2.2 units' worth moves
     it by exactly 2 (the half-unit step rounds it down);
  3. "T" (the transform tool): a drag on its Z ring keeps turning the model after the
     pointer's motion has passed the screen's top edge (the ring locks the pointer and
     reads its relative motion);
  4. "M" (marquee): a rectangle with the cube in its corner, dragged with Ctrl held,
     takes the cube out of the selection: the selected group that holds it goes;
  5. "M" again (ellipse): a rectangle centred on the cube selects its mesh; the rectangle
     with the cube in its corner selects nothing (the ellipse misses the corner);
  6. "M" once more is the marquee again: the rectangle with the cube in its corner
     selects it, and a click on empty space clears the selection;
  7. a right click on empty space with nothing selected opens the add menu: its second
     entry ("Add Camera") adds an object to the scene (and looks through it, so it
     comes last).
Every wait ends when the program shows or reports what it waits for (a report comes
every frame, so input sent before two new reports has been handled); deadlines only
bound a run that went wrong. Each step prints the seconds since the start."""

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
PATIENCE = 30
WIDTH, HEIGHT = 1000, 680
# The viewport's part of the window in this layout is well inside these bounds.
VIEW = (312, 130, 696, 638)
START = time.time()
failures = []


APP = []


def note(text):
    """Prints text after the seconds since the start and the program's frame count."""
    frame = APP[0].last.get('frame', 0) if APP and APP[0].last else 0
    print('%5.1f s  frame %4d  %s' % (time.time() - START, frame, text), flush=True)


def check(condition, what):
    if not condition:
        failures.append(what)
        note('FAIL: ' + what)
        # For a look at what the screen showed: LANTRIX_E2E_SHOTS names a folder.
        if os.environ.get('LANTRIX_E2E_SHOTS'):
            subprocess.run(['/usr/bin/import', '-window', 'root', os.path.join(
                os.environ['LANTRIX_E2E_SHOTS'], 'tools-failure-%d.png' % len(failures))], timeout=60)
    return condition


def xdo(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


def next_report(app, seconds):
    """The next report the program prints, or None when none comes in time."""
    end = time.time() + seconds
    while time.time() < end:
        try:
            app.last = app.lines.get(timeout=min(0.5, max(0.01, end - time.time())))
            return app.last
        except Exception:
            if app.proc.poll() is not None:
                return None
    return None


def latest(app):
    while not app.lines.empty():
        app.last = app.lines.get_nowait()
    return app.last


def sync(app):
    """Returns once the program has begun two frames after this call, so it has handled
    the input sent before it; the newest report."""
    latest(app)
    for _ in range(2):
        if next_report(app, PATIENCE) is None:
            return None
    return app.last


def settled(app, predicate, seconds=PATIENCE, still=4):
    """The report once the program has handled the input sent so far and come to rest in a
    state that satisfies predicate: `still` reports in a row the same (frame count aside),
    the last of them satisfying it; None when that does not come in time."""
    end = time.time() + seconds
    if sync(app) is None:
        return None
    run = []
    while time.time() < end:
        report = next_report(app, end - time.time())
        if report is None:
            return None
        state = dict(report, frame=0)
        run = run + [state] if run and state == run[-1] else [state]
        if len(run) >= still and predicate(report):
            return report
    return None


def grab(region, extra=(), kind='rgb'):
    """The screen's pixels in region as bytes (`kind` rgb: three a pixel, gray: one), after
    the ImageMagick operators in `extra`; None when the capture failed."""
    x0, y0, x1, y1 = region
    raw = subprocess.run(['/usr/bin/convert', 'x:root', '-crop', '%dx%d+%d+%d' % (x1 - x0, y1 - y0, x0, y0)] +
                         list(extra) + ['-depth', '8', kind + ':-'], capture_output=True, timeout=60).stdout
    return raw if len(raw) == (x1 - x0) * (y1 - y0) * (3 if kind == 'rgb' else 1) else None


class Shot:
    """A captured part of the screen, read by screen coordinates; only the part a step
    looks at is captured and read pixel by pixel (reading a whole screen so costs seconds)."""

    def __init__(self, region):
        self.x0, self.y0, self.w = region[0], region[1], region[2] - region[0]
        self.raw = grab(region)

    def px(self, i, j):
        k = ((j - self.y0) * self.w + (i - self.x0)) * 3
        return self.raw[k], self.raw[k + 1], self.raw[k + 2]


class Mask:
    """A captured part of the screen as one byte a pixel, 255 where the mean of a pixel's
    channels is above `level` (of 255), 0 elsewhere; thresholded by ImageMagick, so a large
    region reads in a moment."""

    def __init__(self, region, level):
        self.region = region
        self.w = region[2] - region[0]
        self.raw = grab(region, ['-grayscale', 'Average', '-threshold', '%.2f%%' % (100.0 * level / 255.0)], 'gray')

    def row(self, j):
        k = (j - self.region[1]) * self.w
        return self.raw[k:k + self.w]


def capture(region):
    shot = Shot(region)
    return shot if shot.raw is not None else None


def wait_screen(predicate, seconds=PATIENCE, region=(0, 0, WIDTH, HEIGHT), reader=capture):
    end = time.time() + seconds
    while time.time() < end:
        rows = reader(region)
        if rows is not None:
            found = predicate(rows)
            if found:
                return found
        time.sleep(0.2)
    return None


def light_mask(region):
    mask = Mask(region, 110)
    return mask if mask.raw is not None else None


def cube_box(mask):
    """The cube's bounding box (light pixels inside the viewport), or None. Rows with a
    light pixel or two (a stray pointer) do not count."""
    x0, y0, x1, y1 = mask.region
    rows = []
    for j in range(y0, y1):
        row = mask.row(j)
        if row.count(255) >= 3:
            rows.append((j, x0 + row.find(255), x0 + row.rfind(255)))
    if len(rows) < 10:
        return None
    box = min(r[1] for r in rows), rows[0][0], max(r[2] for r in rows), rows[-1][0]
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


def drag(app, x0, y0, x1, y1, key=None, steps=12):
    """Presses at x0, y0 (with `key` held), moves to x1, y1 in `steps` steps and releases,
    each stage handled by the program before the next starts."""
    xdo('mousemove', x0, y0)
    if key:
        xdo('keydown', key)
    sync(app)
    xdo('mousedown', 1)
    # A hand rests a moment on the handle before it moves.
    sync(app)
    moves = []
    for step in range(1, steps + 1):
        moves += ['mousemove', x0 + (x1 - x0) * step // steps, y0 + (y1 - y0) * step // steps, 'sleep', '0.03']
    xdo(*moves)
    sync(app)
    xdo('mouseup', 1)
    if key:
        sync(app)
        xdo('keyup', key)


def press_tool(app, key):
    """The tool key with the pointer over the viewport; the tool changes at a tick."""
    xdo('mousemove', VIEW[0] + 20, VIEW[3] - 20)
    xdo('key', key)
    sync(app)


def checkboxes(rows):
    """The tool bar's check boxes (dark squares or blue ticks) as centre points, left to
    right, along the row that holds the most of them."""
    best = []
    for j in range(60, 95):
        runs, start = [], None
        for i in range(380, WIDTH - 100):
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


def translate(app, box, cx, cy, ppu):
    """Steps 1 and 2; the X offset the first drag gave."""
    press_tool(app, 'w')
    arrow = wait_screen(x_arrow(cx, cy), region=(cx, cy - 6, VIEW[2], cy + 7))
    if not check(arrow is not None, '"W" shows the translate gizmo'):
        return 0.0
    gx, gy, _ = arrow
    start = latest(app)['position'][0]
    moved = 40
    drag(app, gx, gy, gx + moved, gy)
    report = settled(app, lambda r: r['position'][0] > start + 0.5 * moved / ppu)
    got = report['position'][0] - start if report else 0.0
    note('a %d-pixel drag moved the model %.3f units (%.3f expected)' % (moved, got, moved / ppu))
    check(abs(got - moved / ppu) <= 0.04 * moved / ppu + 1.0 / ppu,
          'a %d-pixel drag of the X arrow moves the model %.3f units (%.3f expected)' % (moved, got, moved / ppu))

    boxes = wait_screen(checkboxes, region=(380, 60, WIDTH - 100, 95))
    if not check(boxes is not None, 'the translate tool shows its check boxes'):
        return got
    snap_box = boxes[1]
    xdo('mousemove', *snap_box)
    sync(app)
    xdo('click', 1)
    ticked = wait_screen(lambda rows: any(blue(rows.px(snap_box[0] + dx, snap_box[1] + dy)) or
                                          rows.px(snap_box[0] + dx, snap_box[1] + dy)[2] > 150
                                          for dx in range(-4, 5) for dy in range(-4, 5)),
                         region=(snap_box[0] - 4, snap_box[1] - 4, snap_box[0] + 5, snap_box[1] + 5))
    check(ticked, '"Translation Snapping" shows ticked')
    moved_x = int(cx + got * ppu)
    arrow = wait_screen(x_arrow(moved_x, cy), region=(moved_x, cy - 6, VIEW[2], cy + 7))
    if check(arrow is not None, 'the gizmo follows the model'):
        gx, gy, _ = arrow
        base = latest(app)['position'][0]
        drag(app, gx, gy, gx + int(round(2.2 * ppu)), gy)
        report = settled(app, lambda r: r['position'][0] > base + 0.25)
        snapped = report['position'][0] - base if report else 0.0
        note('a snapped drag of 2.2 units moved the model %.4f units' % snapped)
        check(abs(snapped - 2.0) < 1e-3, 'a snapped drag of 2.2 units moves the model %.4f units, not 2' % snapped)
    xdo('mousemove', *snap_box)
    sync(app)
    xdo('click', 1)
    return got


def ring_past_the_edge(app, window, box, cy, ppu):
    """Step 3."""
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
    if not check(point is not None, '"T" shows the transform gizmo\'s rings'):
        return

    def turn(x, y, dy, steps):
        """Presses at x, y, moves dy a step `steps` times, releases: the turn in degrees."""
        before = latest(app)['rotation'][2]
        xdo('mousemove', x, y)
        sync(app)
        xdo('mousedown', 1)
        sync(app)
        # Spaced out: each move reaches the program on its own and the locked pointer is
        # put back before the next.
        moves = []
        for _ in range(steps):
            moves += ['mousemove_relative', '--', 0, dy, 'sleep', '0.08']
        xdo(*moves)
        sync(app)
        xdo('mouseup', 1)
        after = settled(app, lambda r: True)
        return abs((after['rotation'][2] - before + 180.0) % 360.0 - 180.0) if after else 0.0
    # On the screen: 100 pixels down from the ring.
    inside = turn(point[0], point[1], 10, 10)
    # With the window moved up, the ring lies LIFT pixels below the screen's top edge;
    # the pointer moves 2 * LIFT up, so half of it would be past the edge.
    lift = 120
    xdo('windowmove', window, 0, lift - point[1])
    # The window is where it was sent once the ring shows at its new place.
    wait_screen(lambda rows: any(blue(rows.px(point[0] + dx, lift + dy)) for dx in range(-3, 4) for dy in range(-3, 4)),
                region=(point[0] - 3, lift - 3, point[0] + 4, lift + 4))
    beyond = turn(point[0], lift, -10, 2 * lift // 10)
    xdo('windowmove', window, 0, 0)
    note('the ring turned %.1f degrees for 100 pixels, %.1f for %d pixels half past the screen edge' %
         (inside, beyond, 2 * lift))
    check(inside > 10.0, 'a drag on the Z ring turns the model (%.1f degrees)' % inside)
    # A pointer held at the edge would turn it lift / 100 times as far at most.
    check(beyond > 0.8 * inside * 2 * lift / 100.0, 'the ring keeps turning past the screen edge (%.1f degrees '
          'for %d pixels, %.1f for 100 on the screen)' % (beyond, 2 * lift, inside))


def add_menu(app):
    """Step 6."""
    objects = latest(app)['objects']
    at = (VIEW[0] + 40, VIEW[1] + 40)
    region = (at[0], at[1], at[0] + 360, min(at[1] + 360, HEIGHT))
    before = Mask(region, 150)
    xdo('mousemove', *at)
    sync(app)
    xdo('click', 3)

    def menu(after):
        # Text lines of the menu: rows holding bright pixels that were not bright before.
        if after.raw is None or before.raw is None:
            return None
        lines, inside, fresh = [], False, {}
        for j in range(region[1], region[3]):
            new = bytes(a & ~b & 255 for a, b in zip(after.row(j), before.row(j)))
            fresh[j] = new
            bright = new.count(255) >= 3
            if bright and not inside:
                lines.append(j)
            inside = bright
        if len(lines) < 8:
            return None
        # The first entry's left end.
        left = min(region[0] + fresh[j].find(255) for j in range(lines[0], lines[0] + 6) if 255 in fresh[j])
        return left, lines
    found = wait_screen(menu, region=region, reader=lambda r: Mask(r, 150))
    if check(found is not None, 'a right click on empty space opens a menu of entries'):
        left, lines = found
        # The second entry's text is "Add Camera".
        xdo('mousemove', left + 20, lines[1] + 5)
        sync(app)
        xdo('click', 1)
        check(settled(app, lambda r: r['objects'] == objects + 1) is not None,
              'its "Add Camera" adds an object (%s, not %d)' % (latest(app)['objects'], objects + 1))


def run(app):
    if not check(app.wait(lambda r: r.get('ready'), 120) is not None, 'the plug-in set up its scene'):
        return
    note('the plug-in set up its scene')
    window = app.window_id(60)
    if not check(window is not None, 'the program shows a window'):
        return
    xdo('windowmove', window, 0, 0)
    xdo('windowsize', window, WIDTH, HEIGHT)
    # The layout follows the new size a few frames later: the box must come twice alike.
    # (The cube's shaded edges may differ by a pixel from frame to frame.)
    box, again = None, None
    end = time.time() + PATIENCE
    while time.time() < end:
        sync(app)
        again = wait_screen(cube_box, region=VIEW, reader=light_mask)
        if again is not None and box is not None and max(abs(a - b) for a, b in zip(again, box)) <= 1:
            break
        box = again
    if not check(box is not None and again is not None, 'the cube shows still in the viewport'):
        return
    cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    ppu = (box[2] - box[0] + 1) / 2.0
    note('cube at %d,%d, %.1f pixels a unit' % (cx, cy, ppu))

    translate(app, box, cx, cy, ppu)
    ring_past_the_edge(app, window, box, cy, ppu)

    # 4, 5. Marquee and ellipse. The cube is where the last drags left it.
    position = settled(app, lambda r: True)['position']
    qx = int(round((box[0] + box[2]) / 2 + position[0] * ppu))
    qy = int(round((box[1] + box[3]) / 2 - position[1] * ppu))
    half = (box[2] - box[0]) // 2
    # The inscribed ellipse misses a corner square of side w (here the cube and the
    # margin) when the rectangle is more than 2w / (1 - 1 / sqrt 2), about 6.8w, across.
    size = 8 * (2 * half + 4)
    # The cube's upper-right corner a little inside the rectangle's, which reaches down
    # and left over empty space.
    corner = (qx + half + 4, qy - half - 4, qx + half + 4 - size, qy - half - 4 + size)
    centred = (qx - 2 * half, qy - 2 * half, qx + 2 * half, qy + 2 * half)
    check(latest(app)['model'] and latest(app)['selected'] == 1, 'the imported model is still the selection')
    steps = [
        ('"M" (marquee), the rectangle with the cube in its corner and Ctrl held', corner, 'ctrl', False),
        ('"M" (ellipse), a rectangle centred on the cube', centred, None, True),
        ('the ellipse with the cube in its corner', corner, None, False),
    ]
    for what, (x0, y0, x1, y1), key, selected in steps:
        if what.startswith('"M"'):
            press_tool(app, 'm')
        drag(app, x0, y0, x1, y1, key, steps=8)
        report = settled(app, lambda r: r['cube'] == selected and r['selected'] == int(selected))
        check(report is not None, 'after %s the cube is %s (%s objects selected)' % (
            what, 'selected' if selected else 'not selected', latest(app)['selected']))
        note('%s: %d selected' % (what, latest(app)['selected']))

    # "M" once more comes back to the marquee, whose rectangle takes the cube in its corner.
    press_tool(app, 'm')
    drag(app, *corner, steps=8)
    check(settled(app, lambda r: r['cube']) is not None,
          'after "M" (the marquee again) the rectangle with the cube in its corner selects it')
    note('the marquee again selects the cube')
    # A click on empty space clears the selection.
    xdo('mousemove', VIEW[0] + 40, VIEW[1] + 40)
    sync(app)
    xdo('click', 1)
    check(settled(app, lambda r: r['selected'] == 0) is not None,
          'a marquee click on empty space clears the selection (%s selected)' % latest(app)['selected'])

    add_menu(app)
    note('the add menu added a camera')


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
        app = e2e_app.App(PROGRAM, PLUGIN, folder, report_pipe=True)
        APP.append(app)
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
    note('PASS: translate, snapping, the ring past the edge, marquee, ellipse, Ctrl removing the imported group '
         'and the add menu')
    return 0


if __name__ == '__main__':
    sys.exit(main())
