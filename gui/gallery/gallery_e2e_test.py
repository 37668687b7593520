#!/usr/bin/python3
"""End-to-end test of the GUI through gui_gallery, inside a virtual X server:
gallery_e2e_test.py GALLERY

Checks the window's pixels, a click, a press dragged off a button, a text-box commit,
copying to the clipboard, and that SIGTERM hides the windows and quits. Timings leave
wide margins: the software renderer may tick below 60 per second."""

import json
import os
import queue
import signal
import subprocess
import sys
import threading
import time

GALLERY = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=30, **kw)


proc = subprocess.Popen([GALLERY, '--scene', 'widgets'], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
lines = queue.Queue()


def reader():
    for line in proc.stdout:
        line = line.strip()
        if line.startswith('{'):
            lines.put(json.loads(line))


threading.Thread(target=reader, daemon=True).start()


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        try:
            msg = lines.get(timeout=0.2)
        except queue.Empty:
            continue
        if predicate(msg):
            return msg
    return None


def drain(seconds):
    got = []
    end = time.time() + seconds
    while time.time() < end:
        try:
            got.append(lines.get(timeout=0.1))
        except queue.Empty:
            pass
    return got


ready = wait_for(lambda m: m.get('ready'), 90)
if not ready:
    proc.kill()
    print(proc.stderr.read())
    sys.exit('gallery never reported ready')
controls = ready['controls']
for name in ('button1', 'float1', 'int1', 'check1', 'blank'):
    check(name in controls, 'control %s listed' % name)

window = run(['xdotool', 'search', '--sync', '--pid', str(proc.pid)]).stdout.split()
check(bool(window), 'the gallery window exists')
geometry = {}
for line in run(['xdotool', 'getwindowgeometry', '--shell', window[-1]]).stdout.splitlines():
    key, _, value = line.partition('=')
    geometry[key] = int(value) if value.lstrip('-').isdigit() else value
wx, wy = geometry.get('X', 0), geometry.get('Y', 0)


def chord(key):
    # Ctrl and the key held across ticks: xdotool's own chord can come and go within one.
    for action in (['keydown', 'ctrl'], ['keydown', key], ['keyup', key], ['keyup', 'ctrl']):
        run(['xdotool'] + action)
        time.sleep(0.2)


def centre(name):
    x, y, w, h = controls[name]
    return wx + x + w // 2, wy + y + h // 2


def pixel(shot, width, x, y):
    i = (y * width + x) * 3
    return tuple(shot[i:i + 3])


# Pixels: the button's face differs from the panel around it and from the black clear.
raw = subprocess.run(['/usr/bin/import', '-window', 'root', '-depth', '8', 'rgb:-'], capture_output=True, timeout=60).stdout
W = 1600
bx, by = centre('button1')
face = pixel(raw, W, bx - controls['button1'][2] // 2 + 3, by)
panel = pixel(raw, W, wx + controls['blank'][0] - 30, wy + controls['blank'][1] + 10)
check(face != panel, 'button face %s differs from the panel %s' % (face, panel))
check(panel != (0, 0, 0), 'the panel is drawn')

# A click.
run(['xdotool', 'mousemove', str(bx), str(by)])
time.sleep(0.3)
run(['xdotool', 'click', '1'])
check(wait_for(lambda m: m.get('ctl') == 'button1' and m.get('cb') == 'callback', 10) is not None, 'a click runs the callback')

# A press dragged off the button runs nothing.
run(['xdotool', 'mousemove', str(bx), str(by)])
time.sleep(0.3)
run(['xdotool', 'mousedown', '1'])
time.sleep(0.3)
run(['xdotool', 'mousemove', str(bx + 200), str(by + 150)])
time.sleep(0.3)
run(['xdotool', 'mouseup', '1'])
late = drain(1.5)
check(not any(m.get('ctl') == 'button1' for m in late), 'a press dragged off runs no callback')

# Text-box commit (digits and Return: keys every keyboard map holds).
fx, fy = centre('int1')
run(['xdotool', 'mousemove', str(fx), str(fy)])
time.sleep(0.3)
run(['xdotool', 'click', '1'])  # the click puts the caret after the "7"
time.sleep(0.5)
run(['xdotool', 'type', '--delay', '150', '42'])
time.sleep(0.3)
# A click elsewhere takes the focus away, which commits the edit.
kx, ky = centre('check1')
run(['xdotool', 'mousemove', str(kx + 150), str(ky)])
time.sleep(0.3)
run(['xdotool', 'click', '1'])
committed = wait_for(lambda m: m.get('ctl') == 'int1' and 'value' in m, 10)
check(committed is not None and committed['value'] == 742, 'typing 42 after 7 commits 742 on focus loss: %s' % committed)

# Copy.
run(['xdotool', 'mousemove', str(fx), str(fy)])
time.sleep(0.3)
run(['xdotool', 'click', '1'])
time.sleep(0.5)
chord('a')
chord('c')
clip = ''
for attempt in range(10):
    time.sleep(0.3)
    clip = run(['xclip', '-o', '-selection', 'clipboard']).stdout
    if clip:
        break
check(clip == '742', 'Ctrl+C copies the text: %r' % clip)

# SIGTERM hides the windows and quits.
proc.send_signal(signal.SIGTERM)
check(wait_for(lambda m: m.get('hidden'), 20) is not None, 'SIGTERM hides the windows')
try:
    status = proc.wait(timeout=20)
except subprocess.TimeoutExpired:
    proc.kill()
    status = None
check(status == 0, 'the gallery quits with status 0 (%s)' % status)
sys.exit(1 if failures else 0)
