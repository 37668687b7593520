#!/usr/bin/python3
"""End-to-end test of the clone stamp and the flood fill in the program, inside a
virtual X server: clone_e2e_test.py PROGRAM SCENE [SCREENSHOT_FOLDER]

The scene is the painting test's (a sphere whose texture project's selected layer is a
paint layer), the sphere turned so that its UV seam runs down the middle of the view. B
and a drag across the sphere's middle and its seam paint a dark path; S picks the clone
stamp; Super and a click on the path right of the seam pick it as the source; a drag on a
row below, from left of the seam to right of it, copies the path there: dark appears
under the drag on both sides of the seam (a copy that followed the texture's layout
would stop at the seam) and nowhere beside it. P picks the flood fill and a click on the
sphere's white band above the path fills the band dark. Alt+. shows the project's map
on the meshes. Every step waits for the screen to show what it asks for (within a
deadline), never for a fixed time. With a folder, the screens are kept there."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from paint_e2e_support import (PATIENCE, check, dark, drag, e2e_app, finish, keep_screen, pick_tool, settled,  # noqa: E402
                               show_map, start, stop, wait_screen, xdo)


def dark_count(rows):
    return sum(dark(p) for row in rows for p in row)


def marker(rows):
    """The clone source's marker: a pink ring at half strength, so red only a little above
    the even green and blue, over the dark path as over the white sphere."""
    return sum(1 for row in rows for p in row
               if p[0] > 150 and p[0] >= p[1] + 10 and abs(p[1] - p[2]) <= 6 and p[1] > 120)


def main():
    os.environ['LANTRIX_E2E_SPHERE_TURN'] = '180'
    app, box = start()
    try:
        if box is None:
            return
        x, y, w, h = box
        cx, cy = x + w // 2, y + h // 2
        path = (cx - 120, cy - 6, 240, 13)
        copy_row = cy + 50
        # Left of the seam (cx), and right of it.
        copy = (cx - 36, copy_row - 4, 30, 9)
        across = (cx + 4, copy_row - 4, 14, 9)
        beside = (cx - 120, copy_row - 4, 50, 9)
        xdo('mousemove', cx, cy)
        if not check(pick_tool(box, 'b'), 'B picks the painter'):
            return
        # The view refines its first frames for a while after the scene opens: the path
        # is painted once it holds still, in one stroke across the seam.
        settled((cx - 150, cy - 40, 300, 80), 60)
        drag(cx - 100, cx + 100, cy)
        shown = show_map(path, lambda rows: dark_count(rows) > 200, cx, cy + 120)
        keep_screen('clone_path.png', box)
        if not check(shown is not None, 'the painter paints the path'):
            return
        # The copy takes its source from the path: a path broken on either side of the
        # seam is told here, not taken for a copy that failed.
        for side, span in (('left', (cx - 90, cy - 2, 75, 5)), ('right', (cx + 25, cy - 2, 70, 5))):
            whole = wait_screen(span, lambda rows: dark_count(rows) > 0.8 * len(rows) * len(rows[0]), PATIENCE)
            if not check(whole is not None, 'the path runs unbroken %s of the seam' % side):
                return
        check(dark_count(e2e_app.capture(cx - 40, copy_row - 4, 80, 9) or [[(0, 0, 0)]]) == 0,
              'nothing dark where the copy goes')

        xdo('mousemove', cx, cy + 120)
        if not check(pick_tool(box, 's'), 'S picks the clone stamp'):
            keep_screen('clone_no_tool.png', box)
            return
        # Super held: the click picks the source on the path, right of the seam. Super is
        # let go once the program shows the source it took.
        xdo('mousemove', cx + 30, cy)
        xdo('keydown', 'super')
        xdo('click', 1)
        picked = (cx + 15, cy - 15, 30, 30)
        shown_source = wait_screen(picked, lambda rows: marker(rows) > 10, PATIENCE)
        xdo('keyup', 'super')
        if not check(shown_source is not None, 'Super and a click show the source marker'):
            keep_screen('clone_no_source.png', box)
            return
        # A drag 50 pixels below, from left of the seam to right of it, copies the path's
        # row there from the source on: the source runs along the path right of the seam
        # while the drag crosses it.
        drag(cx - 40, cx + 20, copy_row)
        xdo('mousemove', cx, cy + 150)
        copied = wait_screen(copy, lambda rows: dark_count(rows) > 100, PATIENCE)
        keep_screen('clone_copy.png', box)
        check(copied is not None, 'the clone copies the dark path under the drag')
        check(wait_screen(across, lambda rows: dark_count(rows) > 50, PATIENCE) is not None,
              'the copy runs on across the UV seam')
        check(dark_count(e2e_app.capture(*beside) or []) == 0, 'nothing is copied beside the drag')

        # The source went along with the stroke: its marker now sits on the path as far
        # right of the pick as the drag went, and no longer where it was picked.
        moved = wait_screen((cx + 75, cy - 15, 30, 30), lambda rows: marker(rows) > 10, PATIENCE)
        keep_screen('clone_source_moved.png', box)
        check(moved is not None, 'the source marker follows the stroke')
        check(marker(e2e_app.capture(*picked) or []) == 0, 'the marker left the picked point')

        # P picks the flood fill; a click on the white band above the path fills the
        # band's white texels connected to it with the painter's black.
        top = (cx - 20, cy - 75, 40, 20)
        check(dark_count(e2e_app.capture(*top) or [[(0, 0, 0)]]) == 0, 'the band above the path is light before the fill')
        xdo('mousemove', cx, cy + 120)
        if not check(pick_tool(box, 'p'), 'P picks the flood fill'):
            keep_screen('fill_no_tool.png', box)
            return
        xdo('mousemove', cx, cy - 65)
        xdo('click', 1)
        xdo('mousemove', cx, cy + 120)
        filled = wait_screen(top, lambda rows: dark_count(rows) > 0.9 * top[2] * top[3], PATIENCE)
        keep_screen('fill.png', box)
        check(filled is not None, 'the flood fill shows on the sphere')
    finally:
        stop(app)


main()
finish()
