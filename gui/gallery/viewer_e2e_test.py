#!/usr/bin/python3
"""End-to-end test of the image viewer through gui_gallery's "viewer" scene, inside a
virtual X server: viewer_e2e_test.py GALLERY FOLDER

With the canvas focused (a click), Tab steps to the next tab and wraps from the last to
the first, Shift+Tab wraps from the first to the last (on the screen, measured with
ImageMagick: the tab bar's three equal tabs with the shown one lit and each caption
centred in its tab, and the canvas showing that picture's colours; the detail line's
name of the texture is the FNV-1 hash of its address, recomputed here), and a PNG put
on the clipboard by xclip is pasted with Ctrl+V as a new tab "Pasted Image". A click on a tab shows it. With
the pointer over the pasted (yellow) image the values line reads its texel.
Then the "viewerdiff" scene (Red the reference, Green shown): the canvas shows the
default "Threshold" comparison: pure red where the pictures differ by more than the
tolerance, elsewhere the image's luminance times 0.35 in grey; with Left held the
reference (Red) shows, with Right held the image (Green). The "viewerheat" scene shows
the same comparison as "Heat Map": black where the pictures agree, white where they
differ by twice the tolerance or more (the heat map's ends).
Then the "canvas" scene: a square canvas framing UDIM tiles 1001 (red) and 1012 (blue)
shows, on the screen, red in its bottom-left quarter, blue in its top-right quarter and
the checkerboard (two greys) in the other two: the tiles the right way up.
Waits end as soon as the report is seen."""

import gallery_reports
import os
import re
import screen_checks
import queue
import subprocess
import sys
import threading
import time

GALLERY, FOLDER = sys.argv[1], sys.argv[2]
CHECKS = screen_checks.Checks(FOLDER)
check, settled, failures = CHECKS.check, CHECKS.settled, CHECKS.failures


proc = subprocess.Popen([GALLERY, '--scene', 'viewer'], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
lines = queue.Queue()
threading.Thread(target=gallery_reports.read_reports, args=(proc.stdout, lines), daemon=True).start()
# The scene's value at start (the gallery reports changes only).
state = {'tab': 0, 'tabs': ['Red', 'Green', 'Blue'], 'values': ''}
PICTURES = [(220, 40, 40), (40, 200, 60), (50, 90, 230)]
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'image', 'ui', 'ImageReadouts.cpp')


def take(msg):
    if msg.get('ctl') == 'viewer' and 'value' in msg:
        state.update(msg['value'])


def wait_until(predicate, seconds=60):
    if predicate():
        return True
    return gallery_reports.wait_for(lines, lambda m: (take(m), predicate())[1], seconds) is not None


def xdotool(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


def name_words():
    """The 256 words of the names, from the program's source (data, not code)."""
    with open(SOURCE) as f:
        text = f.read()
    table = text[text.index('SillyNameBits[256] = {'):]
    return re.findall(r'"([A-Za-z]+)"', table[:table.index('};')])


def silly_name(address, words):
    """FNV-1 (multiply, then xor) over the address's 8 bytes, low byte first."""
    h = 0xcbf29ce484222325
    for i in range(8):
        h = (h * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
        h ^= (address >> (8 * i)) & 0xFF
    return words[(h >> 24) & 255] + words[(h >> 16) & 255] + '-' + words[(h >> 8) & 255] + words[h & 255]


def check_shown(path, tab, when):
    """The tab bar and the canvas on the screen for the shown tab."""
    x, y, w, h = controls['viewer_tabs']
    width = w / 3.0
    art, centres = [], []
    for i in range(3):
        rect = [int(x + i * width) + 4, y + 3, int(width) - 8, h - 6]
        rows = screen_checks.pixels(path, rect)
        art.append(screen_checks.mean(c for row in rows for c in row if min(c) < 120))
        columns = [col for col in range(rect[2]) if any(min(row[col]) > 150 for row in rows)]
        centres.append((min(columns) + max(columns)) / 2.0 + 4 - width / 2.0 if columns else None)
    others = [art[i] for i in range(3) if i != tab]
    check(all(screen_checks.distance(art[tab], o) >= 8 for o in others) and screen_checks.distance(*others) <= 4,
          '%s: tab %d is lit, the other two alike: %s' % (when, tab, art))
    check(all(c is not None and abs(c) <= 3 for c in centres), '%s: each caption is centred in its tab: %s' %
          (when, centres))
    rows = screen_checks.pixels(path, controls['viewer_canvas'])
    counts = [sum(1 for row in rows for c in row if screen_checks.distance(c, picture) <= 5) for picture in PICTURES]
    area = controls['viewer_canvas'][3] ** 2  # the square picture fits the canvas's height
    check(counts[tab] > 0.4 * area and all(counts[i] == 0 for i in range(3) if i != tab),
          '%s: the canvas shows picture %d %s in half its checkers: %s of %d' % (when, tab, PICTURES[tab], counts, area))
    words = name_words()
    check(len(words) == 256 and 'ptr' in state and state.get('name') == silly_name(state['ptr'], words),
          '%s: the texture\'s name %r is the FNV-1 name of its address %s (%r)' %
          (when, state.get('name'), state.get('ptr'), silly_name(state.get('ptr', 0), words) if len(words) == 256 else None))


clip = None
try:
    ready = gallery_reports.wait_for(lines, lambda m: (take(m), 'ready' in m)[1], 60)
    check(ready is not None, 'the gallery reports ready')
    controls = ready['controls']
    vx, vy, vw, vh = controls['viewer_canvas']
    xdotool('mousemove', vx + vw // 2, vy + vh // 2, 'click', 1)
    # The click reports the texel under the pointer, and with it the texture's address.
    wait_until(lambda: 'ptr' in state, 10)
    settled(lambda path: check_shown(path, 0, 'at start'), 'viewer_tab0.png')
    for want in (1, 2, 0):
        xdotool('key', 'Tab')
        check(wait_until(lambda: state['tab'] == want), 'Tab reaches tab %d: %s' % (want, state))
        if want == 1:
            settled(lambda path: check_shown(path, 1, 'after Tab'), 'viewer_tab1.png')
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



def srgb_decode(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def srgb_encode(x):
    return 12.92 * x if x <= 0.0031308 else 1.055 * x ** (1.0 / 2.4) - 0.055


def check_comparison(path, view):
    """The comparison canvas: 'threshold', or the picture a held key shows."""
    rows = screen_checks.pixels(path, controls['viewer_canvas'])
    pixels = [c for row in rows for c in row]
    area = controls['viewer_canvas'][3] ** 2
    if view == 'heat':
        black = sum(1 for c in pixels if screen_checks.distance(c, (0, 0, 0)) <= 5)
        white = sum(1 for c in pixels if screen_checks.distance(c, (255, 255, 255)) <= 5)
        check(black > 0.4 * area and white > 0.4 * area,
              'the heat map shows black where the pictures agree (%d) and white where they differ (%d) of %d' %
              (black, white, area))
    elif view == 'threshold':
        # The checkers' dark cells are level 40 in both pictures: no difference.
        lum = 0.2126 * srgb_decode(40 / 255.0) + 0.7152 * srgb_decode(40 / 255.0) + 0.0722 * srgb_decode(40 / 255.0)
        grey = round(srgb_encode(lum * 0.35) * 255.0)
        red = sum(1 for c in pixels if screen_checks.distance(c, (255, 0, 0)) <= 5)
        dark = sum(1 for c in pixels if screen_checks.distance(c, (grey, grey, grey)) <= 5)
        other = sum(1 for c in pixels for p in PICTURES if screen_checks.distance(c, p) <= 5)
        check(red > 0.4 * area and dark > 0.4 * area and other == 0,
              'the comparison shows red where the pictures differ (%d) and grey %d where not (%d), no picture (%d)' %
              (red, grey, dark, other))
    else:
        picture = PICTURES[0 if view == 'reference' else 1]
        seen = sum(1 for c in pixels if screen_checks.distance(c, picture) <= 5)
        check(seen > 0.4 * area, 'with the key held the canvas shows the %s %s: %d of %d' % (view, picture, seen, area))


with gallery_reports.Scene(GALLERY, 'viewerdiff') as scene:
    ready = scene.wait_ready()
    check(ready is not None, 'the comparison scene reports ready')
    if ready:
        controls = ready['controls']
        settled(lambda path: check_comparison(path, 'threshold'), 'viewer_threshold.png')
        vx, vy, vw, vh = controls['viewer_canvas']
        xdotool('mousemove', vx + vw // 2, vy + vh // 2, 'click', 1)  # the frame takes the keys
        for key, view in (('Left', 'reference'), ('Right', 'image')):
            xdotool('keydown', key)
            settled(lambda path: check_comparison(path, view), 'viewer_%s.png' % view)
            xdotool('keyup', key)

with gallery_reports.Scene(GALLERY, 'viewerheat') as scene:
    ready = scene.wait_ready()
    check(ready is not None, 'the heat map scene reports ready')
    if ready:
        controls = ready['controls']
        settled(lambda path: check_comparison(path, 'heat'), 'viewer_heat.png')


def check_canvas(path):
    x, y, w, h = controls['canvas']
    half = w // 2
    quarters = {'bottom left': ([x, y + half, half, half], 'red'), 'top right': ([x + half, y, half, half], 'blue'),
                'top left': ([x, y, half, half], 'checker'), 'bottom right': ([x + half, y + half, half, half], 'checker')}
    for name, (rect, kind) in quarters.items():
        pixels = [c for row in screen_checks.pixels(path, screen_checks.inset(rect, 6)) for c in row]
        if kind == 'red':
            good = sum(1 for c in pixels if screen_checks.distance(c, (255, 0, 0)) <= 5)
        elif kind == 'blue':
            good = sum(1 for c in pixels if screen_checks.distance(c, (0, 0, 255)) <= 5)
        else:
            good = sum(1 for c in pixels if max(c) - min(c) <= 5)
            levels = len(set(c[0] // 8 for c in pixels))
            check(levels >= 2, 'the canvas\'s %s quarter is a checkerboard of two greys: %d levels' % (name, levels))
        check(good == len(pixels), 'the canvas\'s %s quarter shows %s: %d of %d pixels' % (name, kind, good, len(pixels)))


with gallery_reports.Scene(GALLERY, 'canvas') as scene:
    ready = scene.wait_ready()
    check(ready is not None, 'the canvas scene reports ready')
    if ready:
        controls = ready['controls']
        settled(check_canvas, 'canvas.png')

if failures:
    print('%d failure(s)' % len(failures))
    sys.exit(1)
print('viewer e2e: all passed')
