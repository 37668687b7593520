#!/usr/bin/python3
"""End-to-end test of painting on a mesh in the program, inside a virtual X server:
paint_e2e_test.py PROGRAM SCENE [SCREENSHOT_FOLDER]

A plug-in run by the program opens SCENE (a sphere whose material a texture project
links, the project's selected layer a paint layer), selects the project and frames the
scene.
With the pointer over the sphere, B picks the painter, a drag across the sphere's middle
paints (black, the painter's first colour), and Alt+. shows the project's current map on
the meshes: dark texels must appear along the path, and only there. Ctrl+Z takes the
stroke back: the dark path is gone, and the painter is still the tool: the same drag
paints the path again. E picks the eraser, whose drag across the path takes the paint away
where it crosses. O picks the gradient, whose drag across the lower half lays dark to
light along it; Ctrl+Z takes it back. Every step waits for the screen to show what it
asks for (within a deadline), never for a fixed time; the plug-in reports when the scene is up. With a folder, the screens are
kept there."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from paint_e2e_support import (PATIENCE, check, dark, drag, e2e_app, finish, keep_screen, pick_tool, show_map,  # noqa: E402
                               start, stop, wait_screen, xdo)


def main():
    app, box = start()
    try:
        if box is None:
            return
        x, y, w, h = box
        # The framed sphere lies under the window's middle (the default layout puts the
        # 3D viewport there); the strip is the drag's row, the band the rows above it.
        cx, cy = x + w // 2, y + h // 2
        strip = (cx - 120, cy - 6, 240, 13)
        around = (cx - 120, cy - 60, 240, 30)
        xdo('mousemove', cx, cy)
        before = e2e_app.capture(*strip)
        check(before is not None and not any(dark(p) for row in before for p in row), 'nothing dark before painting')
        keep_screen('paint_before.png', box)
        xdo('mousemove', cx, cy)
        if not check(pick_tool(box, 'b'), 'B picks the painter'):
            keep_screen('paint_no_painter.png', box)
            return
        drag(cx - 100, cx + 100, cy)

        def painted(rows):
            middle = rows[len(rows) // 2]
            return sum(dark(p) for p in middle[30:-30]) > 0.9 * len(middle[30:-30])
        # Alt+. shows the project's current map (the next press, its first channel) on the
        # meshes.
        rows = show_map(strip, painted, cx, cy + 40)
        keep_screen('paint_stroke.png', box)
        if not check(rows is not None, 'paint shows along the dragged path'):
            return
        above = e2e_app.capture(*around)
        check(above is not None and not any(dark(p) for row in above for p in row),
              'nothing is painted away from the path')

        # A click at A, then a Shift-click at B beside the path: the straight line A-B.
        row = cy + 25
        line = (cx - 80, row - 6, 160, 13)
        xdo('mousemove', cx - 70, row)
        xdo('click', 1)
        # The click's dab shows before the Shift-click comes (two quick clicks would be
        # one double click).
        xdo('mousemove', cx, cy + 150)
        dab = wait_screen((cx - 75, row - 3, 10, 6), lambda rows: any(dark(p) for r in rows for p in r), PATIENCE)
        check(dab is not None, 'a click paints a dab')
        xdo('mousemove', cx + 70, row)
        xdo('keydown', 'shift')
        xdo('click', 1)
        xdo('mousemove', cx, cy + 150)
        steps = 3  # the stroke, the click at A and the line
        drawn = wait_screen(line, painted, PATIENCE / 2)
        if drawn is None:
            # A Shift key that reaches the program in the click's own tick may not count
            # for the click, which then paints a dab at B; with Shift long held by now, a
            # Shift-click back at A draws the line from B.
            steps = 4
            xdo('mousemove', cx - 70, row)
            xdo('click', 1)
            xdo('mousemove', cx, cy + 150)
            drawn = wait_screen(line, painted, PATIENCE)
        xdo('keyup', 'shift')
        keep_screen('paint_line.png', box)
        check(drawn is not None, 'a Shift-click draws the line from the last click')

        # Step by step back: the line, the clicks and the stroke go.
        def clean(rows):
            return not any(dark(p) for row in rows for p in row)
        for _ in range(steps):
            xdo('key', 'ctrl+z')
        undone = wait_screen(strip, clean, PATIENCE)
        keep_screen('paint_undo.png', box)
        if not check(undone is not None, 'Ctrl+Z takes the stroke back'):
            return
        check(wait_screen(line, clean, PATIENCE) is not None, 'Ctrl+Z takes the line back')
        # The undo leaves the painter in hand: the same drag paints again without B.
        drag(cx - 100, cx + 100, cy)
        again = wait_screen(strip, painted, PATIENCE)
        keep_screen('paint_again.png', box)
        if not check(again is not None, 'the painter is still the tool after Ctrl+Z'):
            return

        # E picks the eraser; a drag down across the path takes the paint away where it
        # crosses, and only there.
        crossing = (cx - 2, cy - 2, 5, 5)
        rest = (cx - 80, cy - 1, 20, 3)
        erased = None
        for attempt in range(3):
            xdo('key', 'e')
            xdo('mousemove', cx, cy - 50)
            xdo('mousedown', 1)
            for step in range(1, 11):
                xdo('mousemove', cx, cy - 50 + step * 10)
                time.sleep(0.05)
            xdo('mouseup', 1)
            xdo('mousemove', cx + 40, cy + 150)
            erased = wait_screen(crossing, clean, PATIENCE / 3)
            if erased is not None:
                break
        keep_screen('paint_erase.png', box)
        check(erased is not None, 'the eraser takes the paint away where its drag crosses the path')
        kept = e2e_app.capture(*rest)
        check(kept is not None and all(dark(p) for row in kept for p in row), 'the eraser leaves the rest of the path')

        # O picks the gradient: a drag across the sphere's lower half lays the layer's ramp
        # along it (dark where the drag began, light where it ended, rising between), and
        # Ctrl+Z takes it back.
        band = (cx - 110, cy + 58, 220, 5)

        def brightness(row, a, b):
            return sum(sum(p[:3]) for p in row[a:b]) / (3.0 * (b - a))

        def ramp(rows):
            row = rows[len(rows) // 2]
            n = len(row)
            levels = [brightness(row, k * n // 5, (k + 1) * n // 5) for k in range(5)]
            return levels[0] + 60 < levels[4] and all(a <= b + 8 for a, b in zip(levels, levels[1:]))
        before = e2e_app.capture(*band)
        if not check(pick_tool(box, 'o'), 'O picks the gradient'):
            return
        drag(cx - 120, cx + 120, cy + 60)
        xdo('mousemove', cx, cy + 150)
        laid = wait_screen(band, ramp, PATIENCE)
        keep_screen('paint_gradient.png', box)
        if not check(laid is not None, 'a gradient drag lays dark to light along the drag'):
            return

        def as_before(rows):
            return before is not None and all(abs(brightness(r, 0, len(r)) - brightness(b, 0, len(b))) < 12
                                              for r, b in zip(rows, before))
        xdo('key', 'ctrl+z')
        check(wait_screen(band, as_before, PATIENCE) is not None, 'Ctrl+Z takes the gradient back')
    finally:
        stop(app)


main()
finish()
