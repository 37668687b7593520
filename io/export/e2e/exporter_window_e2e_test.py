#!/usr/bin/python3
"""End-to-end test of the exporter window inside a virtual X server:
exporter_window_e2e_test.py PROGRAM OUTPUT_FOLDER

The window opens on USD with its check boxes and its USD drawer. The user clicks the OBJ
format button (the OBJ check boxes show), clicks into the path box, types
OUTPUT_FOLDER/crate and presses Return, then clicks Export. The window writes
OUTPUT_FOLDER/crate.obj with its .mtl; read back through the program's import it holds
the one cube of 12 triangles with its material "Crate", and the file's own lines agree
(vertices, faces, the material). The screen with OBJ chosen and the path typed is kept
as OUTPUT_FOLDER/exporter_window.png. Every step waits for the program's report of what
it saw, not for time; the program logs no error."""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'viewport', 'e2e'))
import e2e_app  # noqa: E402

PROGRAM, FOLDER = sys.argv[1], sys.argv[2]
# Seconds for each step: beside a full suite on a loaded machine one step can take
# more than a minute; a step that never comes still fails.
WAIT = 180
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)
    return condition


def xdo(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


def centre(state, control):
    """A control's centre on the screen, and in the window's pixels."""
    rect = state['controls'][control]
    local = [rect[0] + rect[2] // 2, rect[1] + rect[3] // 2]
    return state['origin'][0] + local[0], state['origin'][1] + local[1], local


def click(app, state, control):
    """A left click at the control's centre, each step waited for until the program has
    seen it. The state after the release, None when a step is never seen."""
    x, y, local = centre(state, control)
    xdo('mousemove', '--sync', x, y)
    if not check(app.wait(lambda r: r.get('mouse') == local, WAIT) is not None,
                 'the pointer reaches %s; last report: %s' % (control, app.last)):
        return None
    xdo('mousedown', '1')
    if not check(app.wait(lambda r: r.get('buttons') == 1, WAIT) is not None,
                 'the press on %s is seen; last report: %s' % (control, app.last)):
        return None
    xdo('mouseup', '1')
    return app.wait(lambda r: r.get('buttons') == 0, WAIT)


def main():
    shutil.rmtree(FOLDER, ignore_errors=True)
    os.makedirs(FOLDER)
    target = os.path.join(FOLDER, 'crate')
    app = e2e_app.App(PROGRAM)
    try:
        if not check(app.wait(lambda r: r.get('ready'), WAIT) is not None, 'the window is shown'):
            return
        state = app.wait(lambda r: 'controls' in r and 'OBJ' in r['controls'], WAIT)
        if not check(state is not None, 'the window reports its controls'):
            return
        check(state['format'] == 'USD', 'the window starts on USD, not %s' % state['format'])
        check(state['checks'].get('Skies') is True, 'USD offers its skies: %s' % state['checks'])
        if click(app, state, 'OBJ') is None:
            return
        state = app.wait(lambda r: r.get('format') == 'OBJ' and 'exporter_path' in r.get('controls', {}), WAIT)
        if not check(state is not None, 'clicking OBJ chooses it'):
            return
        check(sorted(state['checks']) == sorted(['Models', 'Materials', 'UV Maps', 'Triangulate', 'Apply Subdivisions',
                                                 'Apply Displacement', 'Weld Vertices']),
              'the OBJ check boxes: %s' % sorted(state['checks']))

        if click(app, state, 'exporter_path') is None:
            return
        # One character at a time, each waited for in the box.
        for end in range(1, len(target) + 1):
            xdo('type', '--', target[end - 1])
            if not check(app.wait(lambda r: r.get('path') == target[:end], WAIT) is not None,
                         'the box shows %r; last report: %s' % (target[:end], app.last)):
                return
        xdo('key', 'Return')
        state = app.wait(lambda r: r.get('path') == target, WAIT)
        if not check(state is not None, 'the typed path reaches the box; last report: %s' % app.last):
            return
        subprocess.run(['/usr/bin/import', '-window', 'root', os.path.join(FOLDER, 'exporter_window.png')],
                       check=False, timeout=60)

        if click(app, state, 'Export') is None:
            return
        exported = app.wait(lambda r: 'exported' in r, WAIT)
        if not check(exported is not None, 'Export writes the file'):
            return
        check(exported['exported'] == target + '.obj', 'the format adds its extension: %s' % exported['exported'])
        back = app.wait(lambda r: 'reimported' in r, WAIT)
        if not check(back is not None, 'the file is read back'):
            return
        back = back['reimported']
        check(back['meshes'] == 1 and back['triangles'] == 12, 'one cube of 12 triangles comes back: %s' % back)
        check('Crate' in back['materials'], 'its material comes back: %s' % back)

        with open(target + '.obj') as f:
            lines = f.read().splitlines()
        vertices = sum(1 for line in lines if line.startswith('v '))
        triangles = sum(len(line.split()) - 3 for line in lines if line.startswith('f '))
        check(triangles == 12, 'the file holds 12 triangles: %d' % triangles)
        check(vertices in (8, 24), 'the file holds the cube\'s corners: %d' % vertices)
        check('usemtl Crate' in lines, 'the faces use "Crate"')
        check(os.path.exists(target + '.mtl'), 'the material library is written beside it')
    finally:
        app.stop()


main()
if failures:
    print('%d failure(s)' % len(failures))
    sys.exit(1)
print('ok')
