#!/usr/bin/python3
"""End-to-end test of the property explorer through gui_gallery's "explorer" scene,
inside a virtual X server: explorer_e2e_test.py GALLERY SHOT.png

A click on an object's expander opens it; a click on a group selects the group and the
properties below it; a Ctrl click on a selected property deselects only that property; a
plain click on a property leaves it alone selected. The rows are clicked where the
gallery's report places them. Waits end as soon as the report is seen."""

import gallery_reports
import queue
import subprocess
import sys
import threading

GALLERY, SHOT = sys.argv[1], sys.argv[2]
ROW = 20
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)


proc = subprocess.Popen([GALLERY, '--scene', 'explorer'], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
lines = queue.Queue()
threading.Thread(target=gallery_reports.read_reports, args=(proc.stdout, lines), daemon=True).start()
# The scene's values at start (the gallery reports changes only).
state = {'explorer': [], 'explorer_rows': ['Keyframes', 'Cube', 'Lamp']}


def take(msg):
    if msg.get('ctl') in state and 'value' in msg:
        state[msg['ctl']] = msg['value']


def wait_value(name, want, seconds=60):
    if state[name] == want:
        return True
    found = gallery_reports.wait_for(lines, lambda m: (take(m), m.get('ctl') == name and m.get('value') == want)[1],
                                     seconds)
    return found is not None


def wait_row(name, seconds=60):
    if name in state['explorer_rows']:
        return True
    return gallery_reports.wait_for(lines, lambda m: (take(m), name in state['explorer_rows'])[1], seconds) is not None


def xdotool(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


try:
    ready = gallery_reports.wait_for(lines, lambda m: (take(m), 'ready' in m)[1], 60)
    check(ready is not None, 'the gallery reports ready')
    x, y, w, h = ready['controls']['explorer']
    while not lines.empty():
        take(lines.get())

    def row_at(name):
        rows = state['explorer_rows'] or []
        return y + ROW * rows.index(name) + ROW // 2

    # Cube's expander sits one indent in, left of its icon.
    xdotool('mousemove', x + 24, row_at('Cube'), 'click', 1)
    check(wait_row('Color'), 'the expander opens Cube: %s' % state['explorer_rows'])
    xdotool('mousemove', x + 120, row_at('Color'), 'click', 1)
    check(wait_value('explorer', ['R', 'G', 'B', 'Color']), 'a group selects its properties: %s' % state['explorer'])
    check(wait_row('G'), 'selecting the group opens it: %s' % state['explorer_rows'])
    xdotool('keydown', 'ctrl', 'mousemove', x + 140, row_at('G'), 'click', 1, 'keyup', 'ctrl')
    check(wait_value('explorer', ['R', 'B', 'Color']), 'Ctrl click deselects one property: %s' % state['explorer'])
    xdotool('mousemove', x + 140, row_at('B'), 'click', 1)
    check(wait_value('explorer', ['B']), 'a plain click leaves one property: %s' % state['explorer'])
    subprocess.run(['import', '-window', 'root', SHOT], timeout=30)
finally:
    proc.terminate()
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()

if failures:
    print('%d failure(s)' % len(failures))
    sys.exit(1)
print('explorer e2e: all passed')
