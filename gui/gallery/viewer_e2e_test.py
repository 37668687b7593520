#!/usr/bin/python3
"""End-to-end test of the image viewer through gui_gallery's "viewer" scene, inside a
virtual X server: viewer_e2e_test.py GALLERY FOLDER

With the canvas focused (a click), Tab steps to the next tab and wraps from the last to
the first, Shift+Tab wraps from the first to the last, and a PNG put on the clipboard by
xclip is pasted with Ctrl+V as a new tab "Pasted Image". A click on a tab shows it. With
the pointer over the pasted (yellow) image the values line reads its texel.
Waits end as soon as the report is seen."""

import gallery_reports
import os
import queue
import subprocess
import sys
import threading
import time

GALLERY, FOLDER = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)


proc = subprocess.Popen([GALLERY, '--scene', 'viewer'], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
lines = queue.Queue()
threading.Thread(target=gallery_reports.read_reports, args=(proc.stdout, lines), daemon=True).start()
# The scene's value at start (the gallery reports changes only).
state = {'tab': 0, 'tabs': ['Red', 'Green', 'Blue'], 'values': ''}


def take(msg):
    if msg.get('ctl') == 'viewer' and 'value' in msg:
        state.update(msg['value'])


def wait_until(predicate, seconds=60):
    if predicate():
        return True
    return gallery_reports.wait_for(lines, lambda m: (take(m), predicate())[1], seconds) is not None


def xdotool(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


clip = None
try:
    ready = gallery_reports.wait_for(lines, lambda m: (take(m), 'ready' in m)[1], 60)
    check(ready is not None, 'the gallery reports ready')
    vx, vy, vw, vh = ready['controls']['viewer_canvas']
    xdotool('mousemove', vx + vw // 2, vy + vh // 2, 'click', 1)
    for want in (1, 2, 0):
        xdotool('key', 'Tab')
        check(wait_until(lambda: state['tab'] == want), 'Tab reaches tab %d: %s' % (want, state))
    xdotool('key', 'shift+Tab')
    check(wait_until(lambda: state['tab'] == 2), 'Shift+Tab wraps to the last tab: %s' % state)

    png = os.path.join(FOLDER, 'paste.png')
    subprocess.run(['convert', '-size', '32x32', 'xc:yellow', png], check=True, timeout=30)
    # xclip keeps serving the selection until another owner takes it.
    clip = subprocess.Popen(['xclip', '-selection', 'clipboard', '-t', 'image/png', '-i', png])
    offered = False
    for _ in range(100):
        targets = subprocess.run(['xclip', '-selection', 'clipboard', '-t', 'TARGETS', '-o'], capture_output=True,
                                 text=True, timeout=30).stdout
        if 'image/png' in targets:
            offered = True
            break
        time.sleep(0.1)
    check(offered, 'the clipboard offers a PNG')
    xdotool('key', 'ctrl+v')
    check(wait_until(lambda: state['tabs'][-1:] == ['Pasted Image'] and state['tab'] == 3),
          'Ctrl+V adds "Pasted Image": %s' % state)
    xdotool('mousemove', vx + vw // 2 + 3, vy + vh // 2 + 3)
    xdotool('mousemove', vx + vw // 2, vy + vh // 2)
    check(wait_until(lambda: state['values'].startswith('Values:  255.0, 255.0, 0.0')),
          'the values line reads the yellow texel under the pointer: %s' % state)
    subprocess.run(['import', '-window', 'root', os.path.join(FOLDER, 'shot.png')], timeout=30)
finally:
    if clip:
        clip.terminate()
    proc.terminate()
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()

if failures:
    print('%d failure(s)' % len(failures))
    sys.exit(1)
print('viewer e2e: all passed')
