#!/usr/bin/python3
"""End-to-end test of the spline tools in the program, inside a virtual X server:
spline_tools_e2e_test.py PROGRAM SCENE [SCREENSHOT_FOLDER]

SCENE (the vector layer scene test's vec_tree.lqscene: a grid mesh under a "3D" vector
layer) is opened by the plug-in spline_select_project.py, which turns the camera to look
down on the grid, selects the texture project and frames the scene. The pen (its tool-bar
button) clicks four points over the grid, each shown as a mark where it was clicked; the
point tool drags the second point (its mark follows, the others stay, the layer's stroke
leaves the texels it covered); Ctrl+Z puts it back; the rectangle tool's drag lays a
rectangle onto the grid, and the point tool's drag of a corner's rounding widget rounds
that corner (the outline and the layer's stroke follow); in Layer Settings, the profile's Edit
opens the profile editor, a drag there edits the profile and Save Preset saves it in the
user's preset folder; on the 2D canvas two pen clicks on the fill make a stroke the layer
paints, the select tool's drag of that stroke moves it (the layer paints it where the
drag ends and gives its old texels back to the fill), its press beside every shape
shows a box selection's rectangle and a right click on the stroke opens its shape menu. Every step waits for the screen to show what it asks for (within a deadline). The program is started from another folder than its own. With a
folder, the screens are kept there. The tool bar's buttons, the profile panel's buttons and
the profile editor's vertices and close box are pressed where the program reports them
(LANTRIX_WINDOW_REPORT)."""

import atexit
import json
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'effects', 'e2e'))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'tests', 'e2e'))
import paint_e2e_support  # noqa: E402
import window_report  # noqa: E402
from paint_e2e_support import PATIENCE, check, e2e_app, finish, keep_screen, start, stop, xdo  # noqa: E402

paint_e2e_support.PLUGIN = os.path.join(HERE, 'spline_select_project.py')
REPORT_FOLDER = tempfile.mkdtemp(prefix='spline-e2e-')
atexit.register(shutil.rmtree, REPORT_FOLDER, True)
REPORT = os.path.join(REPORT_FOLDER, 'window.json')
os.environ['LANTRIX_WINDOW_REPORT'] = REPORT


def main():
    os.chdir(os.environ.get('TMPDIR', '/tmp'))
    app, box = start()
    try:
        if box is None:
            return
        x, y, w, h = box
        paint_e2e_support.settled((x, y + 60, min(w, 600), 34), PATIENCE, lambda rows: paint_e2e_support.green(rows))
        keep_screen('spline_start.png', box)
        def lit(button):
            rows = e2e_app.capture(button[0] - 8, button[1] - 8, 17, 17)
            return rows is not None and len(paint_e2e_support.green(rows)) > 10

        def mark(px, py):
            """Whether a point's mark (a light grey or light green square) shows there
            (within a few pixels: a click lands on the surface sample nearest the pointer).
            The layer's red strokes and blue fill below are neither."""
            rows = e2e_app.capture(px - 5, py - 5, 11, 11)
            return rows is not None and sum(min(p) > 150 or (p[1] > 180 and p[0] > 100 and p[2] < 110)
                                            for row in rows for p in row) >= 12

        def colour(px, py, test):
            """Whether the 3 x 3 pixels around a point all pass the colour test."""
            rows = e2e_app.capture(px - 1, py - 1, 3, 3)
            return rows is not None and all(test(p) for row in rows for p in row)

        def red(p):
            return p[0] > 120 and p[1] < 60 and p[2] < 80

        def blue(p):
            return p[2] > 150 and p[0] < 60 and p[1] < 60

        started = time.time()

        def note(what):
            """A line in the run's output: which presses needed another try, and when."""
            print('%6.1f s: %s' % (time.time() - started, what), flush=True)

        def wait_for(what, seconds=PATIENCE / 4):
            end = time.time() + seconds
            while time.time() < end:
                if what():
                    return True
                time.sleep(0.3)
            return False

        def tool_button(tool):
            """The centre of the tool's button where the program reports it, once its icon
            shows there: the bar holds the scene's own tools until the selected project's
            come up a few frames after the plug-in selected it (a press before then lands
            on another tool)."""
            rect = window_report.find(window_report.read(REPORT), 'tool:' + tool)
            if not rect:
                return None
            rows = e2e_app.capture(*rect)
            return window_report.centre(rect) if rows is not None and sum(
                min(p) > 150 for row in rows for p in row) > 10 else None

        def pick(tool, name):
            if not check(wait_for(lambda: tool_button('Spline Poly'), PATIENCE / 2),
                         "the tool bar shows the vector layer's tools"):
                return False
            button = tool_button(tool)
            if not check(button is not None, 'the tool bar shows %s' % name):
                return False
            for attempt in range(3):
                xdo('mousemove', *button)
                xdo('click', 1)
                if wait_for(lambda: lit(button), 20 + attempt * 40):
                    return True
                note('%s not lit after press %d' % (name, attempt + 1))
            return check(False, name + ' is picked from the tool bar')

        if not pick('Spline Pen', 'the pen'):
            return
        # Four pen clicks over the grid make a stroke of four points (below the scene's own
        # strokes, which lie over the grid's upper half).
        cx, cy = x + w // 2, y + h // 2
        clicks = [(cx - 120, cy + 140), (cx - 20, cy + 110), (cx + 80, cy + 140), (cx + 80, cy + 210)]
        away = (cx + 190, cy + 200)
        for px, py in clicks:
            xdo('mousemove', px, py)
            xdo('click', 1)
            # Each click shows its point before the next comes (two quick clicks are a
            # double click).
            wait_for(lambda: mark(px, py))
            xdo('mousemove', *away)
        xdo('mousemove', *away)
        keep_screen('spline_pen_points.png', box)
        if not check(all(wait_for(lambda: mark(px, py)) for px, py in clicks), 'each pen click shows its point'):
            return
        # The layer paints the new stroke over its fill: a texel just below the middle of the
        # first segment (beside the overlay's line, inside the stroke's width) turns red.
        probe = (cx - 70, cy + 133)
        check(wait_for(lambda: colour(*probe, red)), 'the layer paints the new stroke')

        # The point tool drags the second point up; the mark goes with it.
        if not pick('Spline Point', 'the point tool'):
            return
        px, py = clicks[1]
        xdo('mousemove', px, py)
        time.sleep(0.3)
        xdo('mousedown', 1)
        for step in range(1, 11):
            xdo('mousemove', px, py - step * 6)
            time.sleep(0.05)
        xdo('mouseup', 1)
        xdo('mousemove', *away)
        moved = wait_for(lambda: mark(px, py - 60) and not mark(px, py))
        keep_screen('spline_point_dragged.png', box)
        check(moved, 'the point tool drags the pressed point to where the drag ends')
        check(all(mark(qx, qy) for qx, qy in clicks if (qx, qy) != (px, py)), 'the other points stay')
        # The stroke moved away from the probe (28 points from the new segment): the fill shows again.
        check(wait_for(lambda: colour(*probe, blue)), 'the old texels of the dragged stroke return to the fill')
        # Ctrl+Z puts it back: every clicked point where it was, none at the drag's end.
        xdo('key', 'ctrl+z')
        back = wait_for(lambda: all(mark(qx, qy) for qx, qy in clicks) and not mark(px, py - 60))
        keep_screen('spline_undo.png', box)
        check(back, 'Ctrl+Z puts the dragged point back')
        check(wait_for(lambda: colour(*probe, red)), 'Ctrl+Z paints the stroke where it was')

        # The rectangle tool lays its stamp onto the grid: a drag over a stretch of the fill
        # the scene's strokes leave free makes a rectangle the layer strokes along its sides
        # (its middle keeps the fill).
        if not pick('Spline Rect', 'the rectangle tool'):
            return
        left, top, right, bottom = cx + 80, cy - 90, cx + 180, cy - 30
        middle_y = (top + bottom) // 2
        if not check(colour(left - 8, middle_y, blue), 'the fill shows where the rectangle goes'):
            return
        xdo('mousemove', left, top)
        xdo('mousedown', 1)
        for step in range(1, 11):
            xdo('mousemove', left + (right - left) * step // 10, top + (bottom - top) * step // 10)
            time.sleep(0.05)
        xdo('mouseup', 1)
        xdo('mousemove', *away)
        # Beside the sides (the overlay outlines the selected rectangle on them).
        laid = wait_for(lambda: colour(left - 8, middle_y, red) and colour(right + 8, middle_y, red))
        keep_screen('spline_rectangle.png', box)
        check(laid, 'the rectangle tool lays a rectangle the layer strokes')
        # Read until it holds, as the sides are: a read while the layer is being composited
        # again may catch the picture in between.
        check(wait_for(lambda: colour((left + right) // 2, middle_y, blue)), "the rectangle's middle keeps the fill")

        # The point tool shows a rounding widget inside each corner of the selected
        # rectangle, 25 points along the corner's bisector; dragging the bottom-left one
        # further in rounds that corner: the selected outline leaves the corner (the bottom
        # side no longer runs up to it; the pressed widget's own green lies 18 points in, so
        # the test looks along the side, away from it), the other corners keep their sharp
        # outline.
        if not pick('Spline Point', 'the point tool'):
            return

        def outline(px, py, reach=3):
            """Whether the selected outline's light green line passes near there."""
            rows = e2e_app.capture(px - reach, py - reach, 2 * reach + 1, 2 * reach + 1)
            return rows is not None and sum(p[1] > 150 and p[1] > p[0] + 20 and p[2] < 120
                                            for row in rows for p in row) >= 4

        on_arc = (left + 12, bottom - 12)
        near_corner = (left + 20, bottom)
        if not check(wait_for(lambda: not outline(*on_arc, 5) and outline(left, (top + bottom) // 2)
                              and outline(*near_corner)),
                     'the selected rectangle shows its sharp outline'):
            return
        widget = (left + 18, bottom - 18)
        xdo('mousemove', *widget)
        time.sleep(0.3)
        xdo('mousedown', 1)
        for step in range(1, 11):
            xdo('mousemove', widget[0] + step * 2, widget[1] - step * 2)
            time.sleep(0.05)
        xdo('mouseup', 1)
        xdo('mousemove', *away)
        rounded = wait_for(lambda: not outline(*near_corner) and outline(right, top + 5) and outline(right - 5, bottom))
        keep_screen('spline_corner_rounded.png', box)
        check(rounded, "dragging a corner's rounding widget rounds that corner")
        # The layer strokes the rounded outline: the rectangle's middle keeps the fill (a
        # stroke that lost a corner to the arc's mitre painted over it).
        check(wait_for(lambda: colour((left + right) // 2, middle_y, blue)),
              "the rounded rectangle's stroke leaves its middle to the fill")

        # The layer's Profile drawer (Layer Settings, Ctrl+4, floating over the viewport):
        # Edit opens the profile editor on the layer's profile, dragging its end point up
        # edits the profile, and Save Preset's dialog saves it under the typed name in the
        # user's preset folder.
        saved = os.path.join(os.environ.get('XDG_DATA_HOME', ''), 'Quorvane Lantrix 5', 'splineProfile',
                             'Raised End.json')
        # A preset left by an earlier run in this home would be asked about (overwrite).
        if os.path.exists(saved):
            os.remove(saved)
        def light_pixels(px, py, pw, ph):
            rows = e2e_app.capture(px, py, pw, ph)
            return 0 if rows is None else sum(min(p) > 150 for row in rows for p in row)

        xdo('key', 'ctrl+4')
        # The layer's stroke preview sits above the settings list, whose Shapes drawer
        # pushes the Profile drawer out of sight: closing Shapes (its header) brings it up.
        def drawer_headers():
            """The window points (y) where Layer Settings' drawer headers start, top down:
            the bands of the header colour across the list's width (two columns, clear of
            the rows' controls). The list's rows move with the preview above them and the
            layout of each drawer, so the script finds the headers instead of assuming
            where they are."""
            top, height = y + 340, 330
            columns = [e2e_app.capture(cx, top, 1, height) for cx in (x + 560, x + 760)]
            if any(c is None for c in columns):
                return []

            def header(p):
                return abs(p[0] - 73) <= 4 and abs(p[1] - 73) <= 4 and abs(p[2] - 77) <= 4
            starts, run = [], 0
            for row in range(height):
                run = run + 1 if all(header(c[row][0]) for c in columns) else 0
                if run == 12:
                    starts.append(top + row - 11)
            return starts

        def settings_shown():
            """Its dark panel over the viewport and the Tiles, Style and Shapes drawers'
            headers: the window shows as an empty dark box for a few frames before its
            first layout, and a press then is lost."""
            return colour(x + 700, y + 600, lambda p: max(p) < 90) and len(drawer_headers()) >= 3
        if not check(wait_for(settings_shown), 'Ctrl+4 shows Layer Settings'):
            return

        def press_until(at, shown, what):
            """Presses at a point until shown() holds. A loaded machine may take many
            seconds a frame, so a press is repeated only after a long wait: a second press
            the program had not yet drawn the answer to would take the step back (open
            Shapes again, close the editor it opened)."""
            for attempt in range(3):
                xdo('mousemove', *at)
                time.sleep(0.3)
                xdo('click', 1)
                # Off the window, so that no hover changes what is read.
                xdo('mousemove', *away)
                if wait_for(shown, PATIENCE / 8):
                    return True
                note('%s: no answer to press %d' % (what, attempt + 1))
            return False
        # Closing Shapes (the third header) brings the Profile drawer's header up as the
        # fourth.
        shapes = drawer_headers()[2]
        press_until((x + 527, shapes + 8), lambda: len(drawer_headers()) >= 4, 'Shapes')
        headers = drawer_headers()
        profile = headers[3] if len(headers) >= 4 else shapes + 24
        # The Profile drawer's preset row with its thumbnail under its header, and its Edit
        # and Save Preset buttons where the program reports them in Layer Settings.
        thumbnail = (x + 508, profile + 39)

        def settings_button(caption):
            """The button's centre inside Layer Settings' frame (the frame of its own over
            the viewport that holds the point the window shows at)."""
            report = window_report.read(REPORT)
            frame = next((r for k, r in report.items() if k.startswith('frame:') and r != list(box)
                          and window_report.inside((x + 700, y + 600, 1, 1), r)), None)
            rect = frame and next((r for k, r in report.items() if (k == 'button:' + caption or k.startswith(
                'button:' + caption + '#')) and window_report.inside(r, frame)), None)
            return window_report.centre(rect) if rect else None

        def thumbnail_shown():
            return colour(*thumbnail, lambda p: min(p) > 200)
        shown = wait_for(thumbnail_shown)
        keep_screen('spline_profile_panel.png', box)
        if not check(shown, "Layer Settings shows the profile's preset with its thumbnail"):
            return
        def editor_window():
            return window_report.read(REPORT).get('frame:Profile Editor')

        def editor_shown():
            """The editor's window, its title and its dark curve box (not the curve's
            points, which the drag below moves)."""
            box = editor_window()
            return box is not None and light_pixels(box[0] + 1, box[1] + 1, min(box[2], 120), 13) > 50 and colour(
                *window_report.centre(box, 0.6, 0.5), lambda p: max(p) < 60)

        def editor_gone():
            """No editor window, and the Profile drawer's header, which it covered, shows."""
            return editor_window() is None and profile in drawer_headers()
        for caption in ('Edit', 'Save Preset'):
            if not check(wait_for(lambda: settings_button(caption)), 'Layer Settings shows %s' % caption):
                report = window_report.read(REPORT)
                print('the windows: %s; the buttons named so: %s' % (
                    {k: r for k, r in report.items() if k.startswith('frame:')},
                    {k: r for k, r in report.items() if k.startswith('button:' + caption)}), flush=True)
                return
        opened = press_until(settings_button('Edit'), editor_shown, 'Edit')
        if not check(opened, 'Edit opens the profile editor on the profile'):
            return
        # The profile's end point: its last vertex, where the editor draws it.
        report, box = window_report.read(REPORT), editor_window()
        vertices = sorted((int(k.split(':')[1].split('#')[0]), r) for k, r in report.items()
                          if k.startswith('profile:') and box and window_report.inside(r, box))
        if not check(vertices, 'the profile editor reports its vertices'):
            return
        end_point = window_report.centre(vertices[-1][1])
        raised = (end_point[0], end_point[1] - 40)

        def point_at(px, py):
            rows = e2e_app.capture(px - 3, py - 3, 7, 7)
            return rows is not None and any(min(p) > 150 or (p[1] > 150 and p[0] < 120) for row in rows for p in row)
        for attempt in range(3):
            # The first press may only select the point when the program is slow to see it.
            xdo('mousemove', *end_point)
            time.sleep(0.3)
            xdo('mousedown', 1)
            time.sleep(0.3)
            for step in range(1, 11):
                xdo('mousemove', end_point[0], end_point[1] - step * 4)
                time.sleep(0.05)
            time.sleep(0.3)
            xdo('mouseup', 1)
            if wait_for(lambda: point_at(*raised), PATIENCE / 8):
                break
            note("the profile's end point not raised after drag %d" % (attempt + 1))
        keep_screen('spline_profile_edited.png', box)
        check(point_at(*raised), "the profile editor's end point follows the drag")
        # Until it is gone, its window still covers Save Preset and takes the press.
        close = window_report.find(window_report.read(REPORT), 'close:Profile Editor')
        if not check(close is not None, "the profile editor reports its close box"):
            return
        check(press_until(window_report.centre(close), editor_gone, "the editor's close box"),
              'the profile editor closes')
        def name_asked():
            """The dialog's name box, its offered name selected (white on blue)."""
            rows = e2e_app.capture(x + 486, y + 398, 70, 18)
            return rows is not None and sum(p[2] > 150 and p[0] < 120 for row in rows for p in row) > 200
        asked = press_until(settings_button('Save Preset'), name_asked, 'Save Preset')
        keep_screen('spline_profile_save.png', box)
        if not check(asked, 'Save Preset asks for a name'):
            return
        xdo('key', 'ctrl+a')
        xdo('type', 'Raised End')
        xdo('key', 'Return')
        if check(wait_for(lambda: os.path.isfile(saved)), 'the preset is saved in the user\'s preset folder'):
            with open(saved) as f:
                preset = json.load(f)
            points = preset.get('points', [])
            check(isinstance(preset.get('mirrored'), bool) and len(points) >= 2, 'the preset holds the profile')
            check(points and points[-1]['pos']['y'] > 0.55, "the preset is the edited profile (its end raised)")
        keep_screen('spline_profile_saved.png', box)

        # On the 2D canvas (the viewport's camera list, "Canvas") the pen adds points of the
        # surface spline where the canvas shows their texture coordinates: two clicks on the
        # fill make a stroke the layer paints between them, as in the 3D view.
        close = window_report.find(window_report.read(REPORT), 'close:')
        if close:
            press_until(window_report.centre(close), lambda: not colour(x + 700, y + 600, lambda p: max(p) < 90),
                        "Layer Settings' close box")
        view = window_report.find(window_report.read(REPORT), 'viewport')
        cameras = window_report.find(window_report.read(REPORT), 'list:Main Camera')
        if not check(view is not None and cameras is not None, 'the viewport reports its camera list'):
            return

        def canvas_item():
            return window_report.find(window_report.read(REPORT), 'menu:Canvas')
        if not check(press_until(window_report.centre(cameras), canvas_item, 'the camera list'),
                     'the camera list offers the canvas'):
            return
        press_until(window_report.centre(canvas_item()),
                    lambda: window_report.find(window_report.read(REPORT), 'list:Canvas') is not None, 'Canvas')
        if not check(wait_for(lambda: window_report.find(window_report.read(REPORT), 'list:Canvas') is not None),
                     'the viewport turns into the canvas'):
            return
        vx, vy, vw, vh = view

        shift = 40

        def fill_spot():
            """Two points 60 apart on the canvas with the fill all round them and between
            them, and down to where the stroke between them is moved (away from every
            stroke), or None."""
            rows = e2e_app.capture(vx, vy, vw, vh)
            if not rows:
                return None
            for j in range(vh // 4, vh - 40 - shift, 8):
                for i in range(40, vw - 110, 8):
                    if all(blue(rows[j + dj][i + di]) for dj in range(-14, shift + 15, 14) for di in range(-14, 75, 6)):
                        return (vx + i, vy + j), (vx + i + 60, vy + j)
            return None
        # The canvas shows the project's composite a few frames after it came up.
        wait_for(lambda: fill_spot() is not None)
        spot = fill_spot()
        if not check(spot is not None, 'the canvas shows the fill'):
            return
        if not pick('Spline Pen', 'the pen'):
            return
        # A new shape: nothing selected to go on from.
        xdo('key', 'Escape')
        # Off the canvas between clicks, where no preview of the next point shows.
        outside = (x + 100, y + 400)
        for px, py in spot:
            xdo('mousemove', px, py)
            xdo('click', 1)
            wait_for(lambda: mark(px, py))
            xdo('mousemove', *outside)
        keep_screen('spline_canvas_pen.png', (x, y, w, h))
        check(all(wait_for(lambda: mark(px, py)) for px, py in spot), 'each canvas click shows its point')
        between = ((spot[0][0] + spot[1][0]) // 2, spot[0][1] + 6)
        if not check(wait_for(lambda: colour(*between, red)), 'the layer paints the stroke the canvas clicks made'):
            return

        # The select tool's drag of the stroke on the canvas moves it down: the layer paints
        # it where the drag ends and its old texels show the fill again (above the points,
        # inside the old stroke's width and beyond the moved one's).
        above = (between[0], spot[0][1] - 16)
        if not check(colour(*above, red), "the stroke's width reaches above its points"):
            return
        if not pick('Spline Select', 'the select tool'):
            return
        press = ((spot[0][0] + spot[1][0]) // 2, spot[0][1])
        xdo('mousemove', *press)
        time.sleep(0.3)
        xdo('mousedown', 1)
        for step in range(1, 11):
            xdo('mousemove', press[0], press[1] + step * shift // 10)
            time.sleep(0.05)
        keep_screen('spline_canvas_move.png', (x, y, w, h))
        xdo('mouseup', 1)
        xdo('mousemove', *outside)
        moved_to = (between[0], between[1] + shift)
        moved = wait_for(lambda: colour(*moved_to, red) and colour(*above, blue))
        keep_screen('spline_canvas_moved.png', (x, y, w, h))
        check(moved, "the select tool's drag on the canvas moves the stroke where the drag ends")

        # A press beside every shape on the canvas starts a box selection: while it is held
        # the canvas shows its rectangle (white, between the press and the pointer).
        corner_a = (between[0] - 40, spot[0][1] - 10)
        corner_b = (between[0] + 40, spot[0][1] + shift + 12)
        xdo('mousemove', *corner_a)
        time.sleep(0.3)
        xdo('mousedown', 1)
        for step in range(1, 11):
            xdo('mousemove', corner_a[0] + (corner_b[0] - corner_a[0]) * step // 10,
                corner_a[1] + (corner_b[1] - corner_a[1]) * step // 10)
            time.sleep(0.05)

        def rectangle_shown():
            rows = e2e_app.capture(corner_a[0] + 5, corner_a[1] - 1, corner_b[0] - corner_a[0] - 10, 3)
            return rows is not None and sum(min(p) > 200 for row in rows for p in row) >= corner_b[0] - corner_a[0] - 10
        shown = wait_for(rectangle_shown)
        keep_screen('spline_canvas_box_select.png', (x, y, w, h))
        xdo('mouseup', 1)
        xdo('mousemove', *outside)
        check(shown, 'a box selection on the canvas shows its rectangle')

        # A right click on the moved stroke's outline (between its points) on the canvas
        # opens the stroke's shape menu, drawn over the canvas (its grey ground where the
        # program lays out its first item); Escape closes it.
        def shape_menu_item():
            report = window_report.read(REPORT)
            if not any(k.startswith('menu:Group ') for k in report):
                return None
            return next((rect for k, rect in report.items() if k.startswith('menu:Delete ')), None)

        def menu_drawn(item):
            rows = e2e_app.capture(item[0] + 2, item[1] + item[3] // 2, 1, 1)
            return rows is not None and all(max(p) < 120 and max(p) - min(p) < 40 for row in rows for p in row)
        xdo('mousemove', press[0], press[1] + shift)
        time.sleep(0.3)
        xdo('click', 3)
        opened = wait_for(lambda: shape_menu_item() is not None and menu_drawn(shape_menu_item()))
        keep_screen('spline_canvas_menu.png', (x, y, w, h))
        xdo('key', 'Escape')
        xdo('mousemove', *outside)
        check(opened, "a right click on the stroke on the canvas opens its shape menu")

    finally:
        stop(app)


main()
finish()
