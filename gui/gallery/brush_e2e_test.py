#!/usr/bin/python3
"""End-to-end test of the brush editor through gui_gallery's "brusheditor" scene, inside
a virtual X server: brush_e2e_test.py GALLERY SHOT.png

With the editor focused (a click on its empty scroll area), the digit "3" sets the
opacity to 0.3 and "]" grows the size by one step; each edit reaches the tool palette,
whose brush the scene reports as the value of "brush". "Load Preset" asks the desktop's
file panel, here a zenity on PATH that answers with a preset of size 12, which the
palette then holds. "Copy Brush" in the preview's menu offers application/qorv-lq4-Brush
to other X clients. Dragging the Size slider to its left end gives the smallest size. A
screenshot of the editor is written to SHOT."""

import gallery_reports
import json
import os
import queue
import subprocess
import sys
import threading

GALLERY, SHOT = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)


# The file panel answers with a preset written beside the shot.
work = os.path.dirname(os.path.abspath(SHOT))
os.makedirs(os.path.join(work, 'bin'), exist_ok=True)
preset = os.path.join(work, 'Small.lqtool')
with open(preset, 'w', encoding='utf-8') as f:
    json.dump({'Brush': {'name': 'Small', 'size': {'value': 12}}}, f)
panel = os.path.join(work, 'bin', 'zenity')
with open(panel, 'w', encoding='utf-8') as f:
    f.write('#!/bin/sh\necho "%s"\n' % preset)
os.chmod(panel, 0o755)
env = dict(os.environ, PATH=os.path.join(work, 'bin') + os.pathsep + os.environ.get('PATH', ''))
proc = subprocess.Popen([GALLERY, '--scene', 'brusheditor'], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                        text=True, env=env)
lines = queue.Queue()
threading.Thread(target=gallery_reports.read_reports, args=(proc.stdout, lines), daemon=True).start()
state = {'brush': None, 'windows': 1}


def take(msg):
    if msg.get('ctl') == 'brush' and 'value' in msg:
        state['brush'] = msg['value']
    if 'windows' in msg:
        state['windows'] = msg['windows']


def value(name):
    brush = state['brush'] or {}
    return brush.get(name, {}).get('value')


def wait_until(predicate, seconds=60):
    if predicate():
        return True
    return gallery_reports.wait_for(lines, lambda m: (take(m), predicate())[1], seconds) is not None


# A press lost on a loaded machine shows as no report at all, while one taken reports
# within a frame or two: the retries below wait longer each time (75 s in all, as five
# waits of 15 s did), so a lost press costs a few seconds, not fifteen. A report that
# comes late still counts: each wait first asks whether the value is already there.
PATIENCE = (3, 6, 12, 24, 30)


def xdotool(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


try:
    ready = gallery_reports.wait_for(lines, lambda m: (take(m), 'ready' in m)[1], 60)
    check(ready is not None, 'the gallery reports ready')
    controls = ready['controls'] if ready else {}
    check(all(n in controls for n in ('preview', 'slider_Size', 'slider_Opacity')),
          'the preview and the sliders are named: %s' % sorted(controls))
    ex, ey, ew, eh = controls['brusheditor']
    xdotool('mousemove', ex + ew // 2, ey + eh - 40, 'click', 1)
    xdotool('key', '3')
    check(wait_until(lambda: value('opacity') is not None and abs(value('opacity') - 0.3) < 1e-4),
          'the key "3" sets the opacity to 0.3 (brush %s)' % state['brush'])
    xdotool('key', 'bracketright')
    check(wait_until(lambda: value('size') == 26), 'the key "]" grows the size from 25 to 26 (%s)' % value('size'))
    lx, ly, lw, lh = controls['load_preset']
    loaded = False
    for patience in PATIENCE:
        # Press and release as two events: on a loaded machine one click can fall into
        # a single frame, which a button does not take as a press.
        xdotool('mousemove', lx + lw // 2, ly + lh // 2)
        xdotool('mousedown', 1)
        xdotool('mousemove', lx + lw // 2 + 1, ly + lh // 2)
        xdotool('mouseup', 1)
        loaded = wait_until(lambda: value('size') == 12, patience)
        if loaded:
            break
    check(loaded, 'Load Preset takes the panel\'s preset (size %s)' % value('size'))
    # The preview's menu: "Copy Brush" puts the brush on the X clipboard for other programs.
    px, py, pw, ph = controls['preview']
    xdotool('mousemove', px + 40, py + 40, 'click', 3)
    check(wait_until(lambda: state['windows'] == 2), 'the preview opens its menu')
    shot_menu = SHOT.replace('.png', '_menu.png')
    subprocess.run(['import', '-window', 'root', shot_menu], check=True, timeout=60)
    xdotool('mousemove', px + 70, py + 49, 'click', 1)
    targets = ''
    if wait_until(lambda: state['windows'] == 1, 30):
        targets = subprocess.run(['xclip', '-o', '-selection', 'clipboard', '-t', 'TARGETS'], capture_output=True,
                                 text=True, timeout=30).stdout
    check('application/qorv-lq4-Brush' in targets, 'Copy Brush offers the brush to other programs: %r' % targets)
    # The drag comes last: a release lost on a loaded machine leaves the slider dragging.
    sx, sy, sw, sh = controls['slider_Size']
    # A press that follows its motion too closely is now and then lost on a loaded
    # machine (the slider never sees it): the drag is given again until the size moves.
    shrunk = False
    for patience in PATIENCE:
        xdotool('mousemove', sx + sw // 2, sy + sh // 2)
        xdotool('mousedown', 1)
        for x in range(sx + sw // 2, 0, -20):
            xdotool('mousemove', x, sy + sh // 2)
        xdotool('mouseup', 1)
        shrunk = wait_until(lambda: value('size') is not None and value('size') < 1, patience)
        if shrunk:
            break
    check(shrunk, 'dragging Size left shrinks the brush')
    subprocess.run(['import', '-window', 'root', SHOT], check=True, timeout=60)
finally:
    proc.terminate()
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()

print('ok' if not failures else '%d failure(s)' % len(failures))
sys.exit(1 if failures else 0)
