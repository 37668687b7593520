#!/usr/bin/python3
"""End-to-end test of the GUI through gui_gallery, inside a virtual X server:
gallery_e2e_test.py GALLERY [SHOT.png]
gallery_e2e_test.py GALLERY --menu40 SCREEN_HEIGHT

Scene "widgets": the window's pixels (and that an offscreen shot shows the same colours),
a click, a press dragged off a button, a text-box commit, copying to the clipboard, the
tooltip's timing and placement, the menu bar, a press on a slider's track, the spinner's
pointer lock, Copy Color and Paste Color, a drag that nothing accepts, and that SIGTERM
hides the windows and quits. With --menu40: the 40-item menu on a screen of that height
(1600 wide) ends 16 pixels above the screen's bottom without a warning, or, on a screen
too small for any menu, logs "could not clip menu". Waits for what the program does end
as soon as it is seen, with wide limits: the software renderer may tick far below 60 per
second on a loaded machine."""

import gallery_reports
import os
import queue
import signal
import subprocess
import sys
import threading
import time

GALLERY = sys.argv[1]
MENU40 = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[2] == '--menu40' else None
SHOT = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] != '--menu40' else None
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=30, **kw)


proc = subprocess.Popen([GALLERY, '--scene', 'menu40' if MENU40 else 'widgets'], stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, text=True)
lines = queue.Queue()


threading.Thread(target=gallery_reports.read_reports, args=(proc.stdout, lines), daemon=True).start()


def wait_for(predicate, seconds):
    return gallery_reports.wait_for(lines, predicate, seconds)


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


def visible_windows():
    return set(run(['xdotool', 'search', '--onlyvisible', '--pid', str(proc.pid)]).stdout.split())


def poll(predicate, seconds):
    """The first value of predicate() that is true within the time, else the last one."""
    end = time.time() + seconds
    while True:
        value = predicate()
        if value or time.time() >= end:
            return value
        time.sleep(0.05)



def window_geometry(window):
    geometry = {}
    for line in run(['xdotool', 'getwindowgeometry', '--shell', window]).stdout.splitlines():
        key, _, value = line.partition('=')
        geometry[key] = int(value) if value.lstrip('-').isdigit() else value
    return geometry


def centre(name):
    x, y, w, h = controls[name]
    return x + w // 2, y + h // 2


def finish():
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        proc.kill()
    sys.exit(1 if failures else 0)


if MENU40:
    # The button sits in a window at the screen's top-left; its menu opens at the
    # button's bottom-left corner and runs down past the screen's bottom.
    log = os.path.join(os.environ.get('XDG_DATA_HOME', os.path.expanduser('~/.local/share')),
                       'Quorvane Lantrix 5', 'log.txt')
    check('menu40btn' in controls, 'control menu40btn listed')
    before = visible_windows()
    if 'menu40btn' not in controls:
        finish()
    # The middle of the part of the button on the screen (a 20-pixel screen cuts it).
    bx, by, bw, bh = controls['menu40btn']
    run(['xdotool', 'mousemove', '--sync', str(bx + bw // 2), str((by + min(by + bh, MENU40)) // 2)])
    run(['xdotool', 'click', '1'])
    check(wait_for(lambda m: m.get('ctl') == 'menu40btn', 30) is not None, 'the button opens the menu')

    def log_text():
        return open(log, encoding='utf-8', errors='replace').read() if os.path.exists(log) else ''

    if MENU40 >= 100:
        # The menu's window maps a tick or more after the callback, later on a loaded
        # machine.
        opened = poll(lambda: visible_windows() - before, 30.0)
        text = log_text()
        check(len(opened) == 1, 'one menu window: %s' % opened)
        if opened:
            menu = opened.pop()

            def clipped():
                g = window_geometry(menu)
                return abs(g.get('Y', 0) + g.get('HEIGHT', 0) - (MENU40 - 16)) <= 1 and g

            # A window may be mapped before its last size reaches the server.
            g = poll(clipped, 10.0) or window_geometry(menu)
            bottom = g.get('Y', 0) + g.get('HEIGHT', 0)
            check(abs(bottom - (MENU40 - 16)) <= 1, 'the clipped menu ends 16 px above the screen bottom: %s' % g)
        check('could not clip menu' not in text, 'a menu that fits clipped logs nothing')
    else:
        text = poll(lambda: (lambda t: 'could not clip menu' in t and t)(log_text()), 30.0) or log_text()
        check('could not clip menu' in text, '"could not clip menu" in log.txt: %r' % text[-400:])
    finish()

for name in ('button1', 'float1', 'int1', 'check1', 'blank', 'slider_log2', 'spin1', 'swatch1', 'dct1', 'tip1',
             'drag1', 'refuse1', 'menubar1'):
    check(name in controls, 'control %s listed' % name)

window = run(['xdotool', 'search', '--sync', '--pid', str(proc.pid)]).stdout.split()
check(bool(window), 'the gallery window exists')
geometry = {}
for line in run(['xdotool', 'getwindowgeometry', '--shell', window[-1]]).stdout.splitlines():
    key, _, value = line.partition('=')
    geometry[key] = int(value) if value.lstrip('-').isdigit() else value
wx, wy = geometry.get('X', 0), geometry.get('Y', 0)
ww, wh = geometry.get('WIDTH', 0), geometry.get('HEIGHT', 0)
# The rectangles are on the root window, where an outside program clicks.
for name, (x, y, w, h) in sorted(controls.items()):
    check(wx <= x and wy <= y and x + w <= wx + ww and y + h <= wy + wh,
          'control %s %s lies inside the window on the root (%d, %d, %d x %d)' % (name, [x, y, w, h], wx, wy, ww, wh))


def tap(key):
    run(['xdotool', 'key', key])
    time.sleep(0.2)


def chord(key):
    run(['xdotool', 'key', 'ctrl+' + key])
    time.sleep(0.2)


def pixel(shot, width, x, y):
    i = (y * width + x) * 3
    return tuple(shot[i:i + 3])


# Pixels: the button's face differs from the panel around it and from the black clear.
raw = subprocess.run(['/usr/bin/import', '-window', 'root', '-depth', '8', 'rgb:-'], capture_output=True, timeout=60).stdout
W = 1600
bx, by = centre('button1')
face = pixel(raw, W, bx - controls['button1'][2] // 2 + 3, by)
panel = pixel(raw, W, controls['blank'][0] - 30, controls['blank'][1] + 10)
check(face != panel, 'button face %s differs from the panel %s' % (face, panel))
check(panel != (0, 0, 0), 'the panel is drawn')
if SHOT:
    # The offscreen shot shows the colours of the window (the same sRGB encoding).
    shot = subprocess.run([GALLERY, '--shot', SHOT], capture_output=True, text=True, timeout=60)
    check(shot.returncode == 0, 'the shot is written')
    shot_reports = queue.Queue()
    gallery_reports.read_reports(shot.stdout.splitlines(), shot_reports)
    shot_ready = gallery_reports.wait_for(shot_reports, lambda m: m.get('ready'), 0.5)
    check(shot_ready is not None, 'the shot lists its controls')
    # The shot's rectangles are in its own image.
    shot_blank = shot_ready['controls']['blank'] if shot_ready else [0, 0, 0, 0]
    check(shot_blank[:2] == [controls['blank'][0] - wx, controls['blank'][1] - wy],
          'the shot places blank %s where the window does %s' % (shot_blank, controls['blank']))
    probe = subprocess.run(['/usr/bin/convert', SHOT, '-depth', '8', 'rgb:-'], capture_output=True, timeout=60).stdout
    sx, sy = shot_blank[0] - 30, shot_blank[1] + 10
    shot_panel = pixel(probe, 760, sx, sy) if probe else None
    check(shot_panel is not None and all(abs(a - b) <= 2 for a, b in zip(shot_panel, panel)),
          'the shot\'s panel %s matches the window\'s %s' % (shot_panel, panel))

# A click.
run(['xdotool', 'mousemove', str(bx), str(by)])
time.sleep(0.3)
run(['xdotool', 'click', '1'])
check(wait_for(lambda m: m.get('ctl') == 'button1' and m.get('cb') == 'callback', 30) is not None, 'a click runs the callback')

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
committed = wait_for(lambda m: m.get('ctl') == 'int1' and 'value' in m, 30)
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


# ---- Tooltip: none after 0.4 s of rest, one after 1 s, its top 16 px below the pointer,
# at most 258 wide; a 1-px move closes it.
tx, ty = centre('tip1')
base = visible_windows()


run(['xdotool', 'mousemove', str(tx), str(ty)])
time.sleep(0.4)
early = visible_windows() - base
check(len(early) == 0, 'no tooltip after 0.4 s: %s' % [window_geometry(w) for w in early])
# Due at 1 s; a loaded machine ticks slower, and the clock counts ticks.
tips = poll(lambda: visible_windows() - base, 10.0)
check(len(tips) == 1, 'one tooltip window after 1 s: %s' % tips)
if tips:
    g = window_geometry(next(iter(tips)))
    check(g.get('Y') == ty + 16, 'the tooltip\'s top 16 px below the pointer (%d): %s' % (ty, g))
    check(g.get('WIDTH', 999) <= 258, 'the tooltip is at most 258 wide: %s' % g)
run(['xdotool', 'mousemove', str(tx + 1), str(ty)])
# Gone at the next tick; a new rest would open it again only after another 0.5 s of the
# clock, which counts ticks, so polling until it is seen gone cannot miss it.
check(poll(lambda: len(visible_windows() - base) == 0, 5.0), 'a 1-px move closes the tooltip')
bx0, by0 = centre('blank')
run(['xdotool', 'mousemove', str(bx0), str(by0)])  # somewhere without a tooltip
time.sleep(0.3)

# ---- Menu bar: a click opens one menu; Escape closes it within two ticks; sliding
# across the captions keeps exactly one open.
# Each caption's cell as the program lays it out ("menubar1:File"): its centre.
captions = []
for caption in ('File', 'Edit', 'View'):
    check('menubar1:' + caption in controls, 'the caption %s is listed' % caption)
    cx, _, cw, _ = controls.get('menubar1:' + caption, controls['menubar1'])
    captions.append(cx + cw // 2)
mx, my, mw, mh = controls['menubar1']
cy = my + mh // 2
base = visible_windows()
run(['xdotool', 'mousemove', str(captions[0]), str(cy)])
time.sleep(0.3)
run(['xdotool', 'click', '1'])
check(poll(lambda: len(visible_windows() - base) == 1, 10.0), 'a click on a caption opens one menu window')
tap('Escape')
check(poll(lambda: len(visible_windows() - base) == 0, 10.0), 'Escape closes the menu')
run(['xdotool', 'click', '1'])
poll(lambda: len(visible_windows() - base) == 1, 10.0)
previous = visible_windows() - base
for x in captions[1:] + captions[:1]:
    run(['xdotool', 'mousemove', str(x), str(cy)])
    # The next caption's menu replaces the open one; the old one closes a tick later.
    opened = poll(lambda: (lambda now: len(now) == 1 and now != previous and now)(visible_windows() - base), 10.0)
    check(bool(opened), 'sliding to x=%d keeps exactly one menu open: %s' % (x, visible_windows() - base))
    previous = opened or previous
    time.sleep(0.3)
    check(poll(lambda: len(visible_windows() - base) == 1, 10.0), 'still exactly one menu open at x=%d' % x)
tap('Escape')
poll(lambda: len(visible_windows() - base) == 0, 10.0)

# ---- Slider: a press at the track's centre of a log-2 slider over 0..1 gives 0.25.
sx, sy = centre('slider_log2')
run(['xdotool', 'mousemove', str(sx), str(sy)])
time.sleep(0.3)
run(['xdotool', 'click', '1'])
moved = wait_for(lambda m: m.get('ctl') == 'slider_log2' and 'value' in m, 30)
check(moved is not None and abs(moved['value'] - 0.25) <= 0.01, 'a press at the track centre gives 0.25: %s' % moved)

# ---- Spinner: a click on the upper half adds exactly 1; during a drag the pointer
# stays where the lock caught it while the value rises.
px, py, pw, ph = controls['spin1']
run(['xdotool', 'mousemove', str(px + pw // 2), str(py + ph // 4)])
time.sleep(0.3)
run(['xdotool', 'click', '1'])
step = wait_for(lambda m: m.get('ctl') == 'spin1' and 'value' in m, 30)
check(step is not None and step['value'] == 1, 'a click on the upper half adds exactly 1: %s' % step)
drain(0.5)
cx, cy = px + pw // 2, py + ph // 2
run(['xdotool', 'mousemove', str(cx), str(cy)])
time.sleep(0.3)
run(['xdotool', 'mousedown', '1'])
time.sleep(0.3)


def pointer():
    out = run(['xdotool', 'getmouselocation', '--shell']).stdout
    values = dict(line.split('=', 1) for line in out.splitlines() if '=' in line)
    return int(values.get('X', -1)), int(values.get('Y', -1))


run(['xdotool', 'mousemove_relative', '--', '0', '-10'])
time.sleep(0.4)
caught = pointer()  # the lock holds the pointer where the first drag tick found it
for _ in range(4):
    run(['xdotool', 'mousemove_relative', '--', '0', '-10'])
    back = poll(lambda: (lambda now: abs(now[0] - caught[0]) <= 1 and abs(now[1] - caught[1]) <= 1)(pointer()), 10.0)
    check(back, 'the locked pointer stays at %s: %s' % (caught, pointer()))
run(['xdotool', 'mouseup', '1'])
rises = [m for m in drain(1.0) if m.get('ctl') == 'spin1' and 'value' in m]
# The press itself may step the value (the centre belongs to the lower half), and on a
# loaded machine a slow tick can see the press and the first motion together: what the
# drag must do is raise the value past every value it passed through.
values = [m['value'] for m in rises]
check(len(values) >= 2 and values[-1] > min(values) and values[-1] == max(values),
      'the drag raises the value: %s' % rises)

# ---- Copy Color and Paste Color through the clipboard.


def context_item(name, caption):
    """Right-clicks the control and chooses the item of its context menu where the program
    reports it."""
    x, y = centre(name)
    before = visible_windows()
    run(['xdotool', 'mousemove', str(x), str(y)])
    time.sleep(0.3)
    run(['xdotool', 'click', '3'])
    menus = poll(lambda: visible_windows() - before, 10.0)
    check(len(menus) == 1, 'a right-click on %s opens its context menu: %s' % (name, menus))
    if not menus:
        return

    def menu_box():
        g = window_geometry(next(iter(menus)))
        return (g['X'], g['Y'], g['WIDTH'], g['HEIGHT']) if 'WIDTH' in g else None
    at = gallery_reports.menu_item(lines, caption, menu_box)
    check(at is not None, 'the context menu of %s lists "%s" in its window' % (name, caption))
    if at is None:
        return
    run(['xdotool', 'mousemove', str(at[0]), str(at[1])])
    time.sleep(0.4)
    run(['xdotool', 'click', '1'])
    time.sleep(0.6)


context_item('swatch1', 'Copy Color')
clip = ''
for attempt in range(10):
    clip = run(['xclip', '-o', '-selection', 'clipboard']).stdout
    if clip:
        break
    time.sleep(0.3)
check(clip.strip().upper() == '#808080', 'Copy Color puts #808080 on the clipboard: %r' % clip)
subprocess.run(['xclip', '-i', '-selection', 'clipboard'], input='#FF0000', text=True, timeout=10)
time.sleep(0.3)
drain(0.2)
context_item('swatch1', 'Paste Color')
pasted = wait_for(lambda m: m.get('ctl') == 'swatch1' and 'value' in m, 30)
check(pasted is not None and pasted['value'] == [1, 0, 0], 'Paste Color of #FF0000 gives (1, 0, 0): %s' % pasted)

# ---- Drag: 4 px makes no drag window, 5 px makes one; a release over the plain area
# runs the payload's onRefused and the window goes.
dx, dy = centre('drag1')
base = visible_windows()
run(['xdotool', 'mousemove', str(dx), str(dy)])
time.sleep(0.3)
run(['xdotool', 'mousedown', '1'])
time.sleep(0.3)
run(['xdotool', 'mousemove', str(dx + 4), str(dy)])
time.sleep(0.5)
check(len(visible_windows() - base) == 0, 'a 4-px move starts no drag')
run(['xdotool', 'mousemove', str(dx + 5), str(dy)])
check(poll(lambda: len(visible_windows() - base) == 1, 10.0), 'a 5-px move opens the drag window')
rx, ry = centre('refuse1')
for k in range(1, 5):
    run(['xdotool', 'mousemove', str(dx + 5 + (rx - dx - 5) * k // 4), str(dy + (ry - dy) * k // 4)])
    time.sleep(0.25)
run(['xdotool', 'mouseup', '1'])
refused = wait_for(lambda m: m.get('ctl') == 'drag1' and m.get('cb') == 'onRefused', 30)
check(refused is not None, 'a release over refuse1 runs onRefused')
check(poll(lambda: len(visible_windows() - base) == 0, 10.0), 'the drag window goes')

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
