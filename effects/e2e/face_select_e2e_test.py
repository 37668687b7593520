#!/usr/bin/python3
"""End-to-end test of the face selection tools' hover outline in the program, inside a
virtual X server: face_select_e2e_test.py PROGRAM SCENE [SCREENSHOT_FOLDER]

The scene is the painting test's (a sphere whose texture project's selected layer is a
paint layer), with a Fill layer added and selected, whose tools include the selection
tools. K picks the face tool; K again the UV island tool, and with the pointer on
the sphere the island under it (the sphere's) shows a white outline round its edge: new
white pixels in a ring round the sphere's middle and none inside it. With the pointer
off the sphere the outline goes. Every step waits for the screen to show what it asks
for (within a deadline), never for a fixed time. With a folder, the screens are kept
there."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from paint_e2e_support import (PATIENCE, check, e2e_app, finish, keep_screen, own_scene, pick_tool,  # noqa: E402
                               settled, stop, wait_screen, window_box, xdo)

PLUGIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'face_select_project.py')


# White pixels that come and go without the outline: the view dithers its picture anew
# each frame, and the sphere's highlight lies near white.
NOISE = 20


def white(pixel):
    return min(pixel) > 245


def new_white(rows, before):
    """The (row, column) places white now that were not white before."""
    return {(i, j) for i, row in enumerate(rows) for j, p in enumerate(row)
            if white(p) and not white(before[i][j])}


def main():
    app = e2e_app.App(sys.argv[1], PLUGIN, own_scene(sys.argv[2]))
    try:
        if not check(app.wait(lambda r: r.get('ready'), 180) is not None, 'the plug-in opened the scene'):
            return
        box = window_box(app)
        if not check(box is not None, 'the program shows its window'):
            return
        x, y, w, h = box
        cx, cy = x + w // 2, y + h // 2
        half = 260
        region = (cx - half, cy - half, 2 * half, 2 * half)
        away = (x + 40, cy)
        # In the view, left of the sphere.
        beside = (cx - 280, cy)
        xdo('mousemove', *away)
        if not check(pick_tool(box, 'k'), 'K picks the face tool'):
            keep_screen('face_no_tool.png', box)
            return
        if not check(pick_tool(box, 'k'), 'K again picks the UV island tool'):
            keep_screen('face_no_island_tool.png', box)
            return
        # The view refines its first frames for a while after the scene opens: the picture
        # to compare with is taken once it holds still.
        before = settled(region, 60)
        if not check(before is not None, 'the view shows the sphere'):
            return
        keep_screen('face_before.png', box)
        xdo('mousemove', cx, cy)

        def ring(rows):
            return len(new_white(rows, before)) > 200

        shown = wait_screen(region, ring, PATIENCE)
        keep_screen('face_island_outline.png', box)
        if not check(shown is not None, 'the island under the pointer shows a white outline'):
            return
        lit = new_white(shown, before)
        rows_lit = [i for i, _ in lit]
        cols_lit = [j for _, j in lit]
        top, bottom, left, right = min(rows_lit), max(rows_lit), min(cols_lit), max(cols_lit)
        check(bottom - top > 100 and right - left > 100, 'the outline runs round the sphere')
        mid_i, mid_j = (top + bottom) // 2, (left + right) // 2
        inside = [(i, j) for (i, j) in lit
                  if abs(i - mid_i) < (bottom - top) // 3 and abs(j - mid_j) < (right - left) // 3]
        check(len(inside) < NOISE, 'nothing inside the outline turns white (%d pixels did)' % len(inside))
        print('outline: %d pixels, rows %d-%d, columns %d-%d' % (len(lit), top, bottom, left, right), flush=True)

        xdo('mousemove', *beside)
        gone = wait_screen(region, lambda rows: len(new_white(rows, before)) < NOISE, PATIENCE)
        keep_screen('face_outline_gone.png', box)
        check(gone is not None, 'the outline goes with the pointer off the sphere')
    finally:
        stop(app)


main()
finish()
