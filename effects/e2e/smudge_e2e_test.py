#!/usr/bin/python3
"""End-to-end test of the smudge in the program, inside a virtual X server:
smudge_e2e_test.py PROGRAM SCENE [SCREENSHOT_FOLDER]

The scene is the painting test's (a sphere whose texture project's selected layer is a
paint layer). B and a drag across the sphere's middle paint a dark path; the smudge is
picked on the tool bar (the button right of the clone stamp's, which S lights); a drag
from the path downwards, held down at its end, shows the dark dragged below the path
while the button is still held (the layer's smudge pass draws the running stroke), and
after the release it stays there; beside the drag nothing changes. Every step waits for
the screen to show what it asks for (within a deadline), never for a fixed time. With a
folder, the screens are kept there."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from paint_e2e_support import (PATIENCE, check, dark, drag, e2e_app, finish, green, keep_screen, pick_tool,  # noqa: E402
                               settled, show_map, start, stop, wait_screen, xdo)


# The tool bar's buttons lie this many pixels apart.
BUTTON = 32


def dark_count(rows):
    return sum(dark(p) for row in rows for p in row)


def grey_count(rows):
    """Texels darkened by the smear (it thins out as it is dragged)."""
    return sum(max(p) < 120 for row in rows for p in row)


def lit_columns(bar):
    """The columns of the tool bar that show green (its lit button among them)."""
    rows = e2e_app.capture(*bar) or []
    return sorted({j for _, j in green(rows)})


def main():
    app, box = start()
    try:
        if box is None:
            return
        x, y, w, h = box
        cx, cy = x + w // 2, y + h // 2
        path = (cx - 120, cy - 6, 240, 13)
        # Below the path, where the smudge drags it, and beside the drag.
        below = (cx - 66, cy + 9, 12, 10)
        beside = (cx + 40, cy + 9, 30, 10)
        xdo('mousemove', cx, cy)
        if not check(pick_tool(box, 'b'), 'B picks the painter'):
            return
        settled((cx - 150, cy - 40, 300, 80), 60)
        drag(cx - 100, cx + 100, cy)
        shown = show_map(path, lambda rows: dark_count(rows) > 200, cx, cy + 120)
        keep_screen('smudge_path.png', box)
        if not check(shown is not None, 'the painter paints the path'):
            return
        check(grey_count(e2e_app.capture(*below) or [[(0, 0, 0)]]) == 0, 'nothing dark below the path')

        # S lights the clone stamp; the smudge's button is the next one right of it. (The
        # bar holds green that stays, the render mode's mark: only what S lit counts.)
        bar = (x, y + 60, min(w, 600), 34)
        painter = set(lit_columns(bar))
        xdo('mousemove', cx, cy + 120)
        if not check(pick_tool(box, 's'), 'S picks the clone stamp'):
            return
        clone = sorted(set(lit_columns(bar)) - painter)
        if not check(len(clone) > 4, 'the clone stamp\'s button is lit'):
            return
        xdo('mousemove', x + (clone[0] + clone[-1]) // 2 + BUTTON, y + 60 + 17)
        xdo('click', 1)
        moved = wait_screen(bar, lambda rows: any(j > clone[-1] + 4 for _, j in green(rows)), PATIENCE)
        keep_screen('smudge_tool.png', box)
        if not check(moved is not None, 'a click right of the clone stamp picks the smudge'):
            return

        # A drag from the path down, held at its end: the dark comes along while the
        # button is held.
        xdo('mousemove', cx - 60, cy - 2)
        xdo('mousedown', 1)
        for step in range(1, 21):
            xdo('mousemove', cx - 60, cy - 2 + 34 * step // 20)
            time.sleep(0.05)
        during = wait_screen(below, lambda rows: grey_count(rows) > 10, PATIENCE)
        keep_screen('smudge_held.png', box)
        check(during is not None, 'the smear shows while the button is held')
        xdo('mouseup', 1)
        xdo('mousemove', cx, cy + 150)
        after = wait_screen(below, lambda rows: grey_count(rows) > 10, PATIENCE)
        keep_screen('smudge_done.png', box)
        check(after is not None, 'the smear stays after the release')
        check(grey_count(e2e_app.capture(*beside) or [[(0, 0, 0)]]) == 0, 'nothing is smudged beside the drag')
    finally:
        stop(app)


main()
finish()
