#!/usr/bin/python3
"""End-to-end test of the texture project's properties panel inside a virtual X server:
panels_e2e_test.py PROGRAM HOME

A menu-made texture project (256 x 256) in the editor, its panel in a scroll box:
- each of the seven sections shown alone is kept as HOME/ui_<section>.png (and copied to
  $LANTRIX_TEST_IMAGES when that is set), and is not one flat colour;
- "Resize..." opens the resize dialog; Escape closes it, the project keeps its size and
  no undo step is taken;
- opened again, a click on the lower half of the width arrows halves both entries
  (aspect lock) and Return applies them: 128 x 128 and one undo step;
- "Export All" writes Rock_albedo.png (PNG, 16 bits), Rock_normal.tga and
  Rock_mixmap.jpg into HOME/textures at the project's size, checked with identify;
and no error is logged from start to end. Every wait ends as soon as the expected
report arrives (the software renderer may tick slowly)."""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'e2e'))
from reported_program import App, check, failures, xdotool  # noqa: E402

PROGRAM, HOME = sys.argv[1], sys.argv[2]
EXPORTS = os.path.join(HOME, 'textures')
SECTIONS = ['project_settings', 'linked_materials', 'tiles', 'input_maps', 'project_maps', 'export_settings',
            'output_maps']
def click(x, y):
    xdotool('mousemove', x, y)
    xdotool('mousedown', '1')
    time.sleep(0.05)
    xdotool('mouseup', '1')


def identify(path):
    """(format, width, height, bit depth) of an image file, or None."""
    result = subprocess.run(['identify', '-format', '%m %w %h %z', path], capture_output=True, text=True)
    parts = result.stdout.split()
    if result.returncode != 0 or len(parts) != 4:
        return None
    return parts[0], int(parts[1]), int(parts[2]), int(parts[3])


def shoot_sections(app, indices):
    for index in indices:
        name = SECTIONS[index]
        app.send('show %d' % index)
        key = 'section:%d' % index
        if not app.wait('section %s is shown' % name, lambda: app.values.get('shown') == index and key in app.controls):
            continue
        fx, fy, fw, fh = app.controls['frame']
        x, y, w, h = app.controls[key]
        # The part of the drawer inside the frame.
        x0, y0 = max(x, fx), max(y, fy)
        x1, y1 = min(x + w, fx + fw), min(y + h, fy + fh)
        shot = os.path.join(HOME, 'ui_%s.png' % name)
        if os.path.exists(shot):
            os.remove(shot)
        subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '%dx%d+%d+%d' % (x1 - x0, y1 - y0, x0, y0),
                        '+repage', shot],
                       check=False)
        if not check(os.path.exists(shot), 'the screenshot of %s was written' % name):
            continue
        # A drawn section has its title, controls and text: more than one colour.
        colours = subprocess.run(['identify', '-format', '%k', shot], capture_output=True, text=True).stdout
        check(colours.strip().isdigit() and int(colours) > 8, 'section %s shows something (%s colours)' %
              (name, colours.strip()))
        folder = os.environ.get('LANTRIX_TEST_IMAGES')
        if folder:
            os.makedirs(folder, exist_ok=True)
            shutil.copy(shot, os.path.join(folder, 'ui_%s.png' % name))


def resize_dialog(app):
    app.send('show 0')
    if not app.wait('Project Settings shows Resize...', lambda: app.values.get('shown') == 0 and
                    'resize' in app.controls):
        return
    app.wait('the project starts at 256 x 256', lambda: app.values.get('size') == [256, 256])
    states = app.values.get('history', [0, ''])[0]

    # Escape: closed, nothing changed.
    click(*app.centre('resize'))
    if not app.wait('Resize... opens the dialog', lambda: app.values.get('dialog') == [256, 256] and
                    'dialog' in app.controls):
        return
    x, y = app.centre('dialog')
    xdotool('mousemove', x, y)
    xdotool('key', 'Escape')
    app.wait('Escape closes the dialog', lambda: app.values.get('dialog') is None)
    for _ in range(10):
        app.pump(0.05)
    check(app.values.get('size') == [256, 256], 'Escape leaves the size: %s' % app.values.get('size'))
    check(app.values.get('history', [0])[0] == states, 'Escape takes no undo step: %s' % app.values.get('history'))

    # Return after halving the width: both entries halve, one undo step.
    app.wait('the dialog has gone from the report', lambda: 'dialog' not in app.controls)
    click(*app.centre('resize'))
    if not app.wait('Resize... opens the dialog again', lambda: app.values.get('dialog') == [256, 256] and
                    'dialogWidthSpinner' in app.controls):
        return
    click(*app.centre('dialogWidthSpinner', 0.75))
    app.wait('the lower arrow halves the width, the height follows', lambda: app.values.get('dialog') == [128, 128])
    x, y = app.centre('dialog')
    xdotool('mousemove', x, y)
    xdotool('key', 'Return')
    app.wait('Return closes the dialog', lambda: app.values.get('dialog') is None)
    app.wait('Return resizes the project', lambda: app.values.get('size') == [128, 128])
    app.wait('with one undo step', lambda: app.values.get('history', [0])[0] == states + 1)


def export_all(app):
    app.send('show 5')
    if not app.wait('Export Settings shows Export All', lambda: app.values.get('shown') == 5 and
                    'exportAll' in app.controls):
        return
    size = app.values.get('size', [0, 0])
    click(*app.centre('exportAll'))
    expected = {'Rock_albedo.png': ('PNG', 16), 'Rock_normal.tga': ('TGA', 8), 'Rock_mixmap.jpg': ('JPEG', 8)}
    paths = [os.path.join(EXPORTS, name) for name in expected]
    app.wait('Export All writes the three maps', lambda: all(os.path.exists(p) for p in paths))
    for _ in range(10):
        app.pump(0.05)
    for name, (kind, depth) in expected.items():
        found = identify(os.path.join(EXPORTS, name))
        check(found == (kind, size[0], size[1], depth), '%s is %s %dx%d %d-bit: %s' %
              (name, kind, size[0], size[1], depth, found))


def main():
    shutil.rmtree(EXPORTS, ignore_errors=True)
    app = App([PROGRAM, EXPORTS], with_input=True)
    try:
        if app.wait('the panel reports its sections', lambda: 'section:0' in app.controls):
            # Tiles last: showing it turns the project to UDIM, which has no Resize...
            shoot_sections(app, [0, 1, 3, 4, 5, 6])
            resize_dialog(app)
            export_all(app)
            shoot_sections(app, [2])
        for _ in range(10):
            app.pump(0.05)
        check(not app.errors, 'no error logged: ' + '; '.join(app.errors[:3]))
    finally:
        try:
            app.send('quit')
        except (BrokenPipeError, OSError):
            pass
        try:
            app.proc.wait(10)
        except subprocess.TimeoutExpired:
            app.proc.kill()
    print('%d failed' % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
