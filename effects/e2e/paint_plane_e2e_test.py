#!/usr/bin/python3
"""Painting on the imported plane in the program, inside a virtual X server:
paint_plane_e2e_test.py PROGRAM SCENE [SCREENSHOT_FOLDER]

SCENE is paint_plane.lqscene (a 2 x 2 plane facing the camera, a texture project linked
to its material: a blue fill under the selected paint layer, whose painter paints red).
The plug-in opens it, selects the project and frames the scene: the plane shows blue
under the window's middle. B picks the painter, and a drag across the plane's middle
shows red along the path and nowhere above it; Ctrl+Z takes it back to blue. Every step
waits for the screen to show what it asks for (within a deadline), never for a fixed
time. With a folder, the screens are kept there."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from paint_e2e_support import (PATIENCE, check, drag, e2e_app, finish, keep_screen, pick_tool, settled,  # noqa: E402
                               start, stop, wait_screen, xdo)


def blue(pixel):
    return pixel[2] > 120 and pixel[0] < 80 and pixel[1] < 80


def red(pixel):
    return pixel[0] > 120 and pixel[1] < 80 and pixel[2] < 80


def middle_row(rows):
    return rows[len(rows) // 2]


def main():
    app, box = start()
    try:
        if box is None:
            return
        x, y, w, h = box
        cx, cy = x + w // 2, y + h // 2
        strip = (cx - 90, cy - 3, 180, 7)
        above = (cx - 90, cy - 70, 180, 20)

        def all_blue(rows):
            return all(blue(p) for p in middle_row(rows))
        shown = settled(strip, PATIENCE, all_blue)
        keep_screen('plane_before.png', box)
        if not check(shown is not None and all_blue(shown), 'the plane shows blue under the middle'):
            return
        xdo('mousemove', cx, cy)
        if not check(pick_tool(box, 'b'), 'B picks the painter'):
            keep_screen('plane_no_painter.png', box)
            return
        drag(cx - 100, cx + 100, cy)

        def painted(rows):
            return sum(red(p) for p in middle_row(rows)) > 0.9 * len(middle_row(rows))
        rows = wait_screen(strip, painted, PATIENCE)
        keep_screen('plane_stroke.png', box)
        if not check(rows is not None, 'red shows along the dragged path'):
            return
        over = e2e_app.capture(*above)
        check(over is not None and not any(red(p) for row in over for p in row), 'nothing is painted above the path')

        xdo('key', 'ctrl+z')
        undone = wait_screen(strip, all_blue, PATIENCE)
        keep_screen('plane_undo.png', box)
        check(undone is not None, 'Ctrl+Z takes the stroke back to the blue ground')
    finally:
        stop(app)


if __name__ == '__main__':
    main()
    finish()
