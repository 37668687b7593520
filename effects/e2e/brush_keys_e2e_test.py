#!/usr/bin/python3
"""End-to-end test of the brush keys in the program, inside a virtual X server:
brush_keys_e2e_test.py PROGRAM SCENE [SCREENSHOT_FOLDER]

On the painting scene (a sphere whose texture project's selected layer is a paint
layer), B picks the painter and a drag paints a stroke; "]" pressed many times grows the
brush of the layer's tool palette, and the next stroke is wider. The keys reach the
brush editor, which writes the palette; the painter reads its brush there when a stroke
starts. Then "3" sets the brush's opacity to 0.3 and a third stroke lays its black at
30 %: the layers mix the colours' values, so the white ground keeps 70 % of its value
there, which the screen's encoding shows as about 90 % of the unpainted surface's bytes
(full paint would be black; 70 % of the bytes is what the surface showed when the
channel texture took the values as bytes, a darker picture than the material's). The
painter's tool panel, the brush editor, is kept in the screenshot. Every step waits for
the screen to show what it asks for (within a deadline)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from paint_e2e_support import (PATIENCE, check, dark, drag, e2e_app, finish, keep_screen, pick_tool, settled,  # noqa: E402
                               show_map, start, stop, wait_screen, xdo)


def covered(column):
    """Rows of a one-pixel column that the black paint covers."""
    return sum(1 for p in column if dark(p))


def main():
    app, box = start()
    try:
        if box is None:
            return
        x, y, w, h = box
        cx, cy = x + w // 2, y + h // 2
        xdo('mousemove', cx, cy)
        if not check(pick_tool(box, 'b'), 'B picks the painter'):
            return
        drag(cx - 100, cx + 100, cy - 50)
        xdo('mousemove', cx, cy + 160)
        for _ in range(40):
            xdo('key', 'bracketright')
        drag(cx - 100, cx + 100, cy + 20)
        # "3" then a stroke of its own, well below the others (the brush is wide now).
        xdo('mousemove', cx, cy + 160)
        xdo('key', '3')
        drag(cx - 100, cx + 100, cy + 95)
        # One column through the three strokes: the first two in its top 150 rows, the
        # third's middle at row 195 and the bare surface just below its edge (the brush is
        # about 40 px wide there) at row 225.
        band = (cx, cy - 100, 1, 226)

        def widths(rows):
            column = [row[0] for row in rows]
            return covered(column[:85]), covered(column[85:150])

        def shade(rows):
            bare = sum(rows[225][0][:3])
            return sum(rows[195][0][:3]) / bare if bare > 0 else 0.0

        # The project's current map on the meshes, as the painting test shows it; the
        # strokes are read once all three show (the third is the last input sent).
        rows = show_map(band, lambda rows: min(widths(rows)) > 2 and shade(rows) < 0.96, cx + 150, cy + 160)
        keep_screen('brush_keys.png', box)
        if not check(rows is not None, 'the strokes show'):
            rows = e2e_app.capture(*band)
            if rows is None:
                return
        first, second = widths(rows)
        print('stroke widths: %d px, then %d px after "]"' % (first, second), flush=True)
        check(second > first + 5, '"]" widens the next stroke (%d px, then %d px)' % (first, second))
        ratio = shade(rows)
        print('"3" stroke: %.3f of the bare surface' % ratio, flush=True)
        check(0.82 < ratio < 0.96, '"3" lays the next stroke at 30 %% (%.3f of the bare surface)' % ratio)

        # Window > Tool Settings (Ctrl+5) shows the painter's panel, the brush editor.
        before = e2e_app.capture(*box)
        xdo('key', 'ctrl+5')
        shown = wait_screen(box, lambda rows: rows != before, PATIENCE)
        settled(box, 10)
        keep_screen('brush_panel.png', box)
        check(shown is not None, 'Ctrl+5 shows the tool settings')
    finally:
        stop(app)


main()
finish()
