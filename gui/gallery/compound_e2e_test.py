#!/usr/bin/python3
"""End-to-end test of the colour pickers (gui_gallery's "picker" scene), the performance
window ("perf") and pop-ups ("popup"), one after the other inside one virtual X server:
compound_e2e_test.py GALLERY HOME

Pickers:
- typing 336699 into the hex box and pressing OK leaves the well holding that colour
  in linear light (sRGB 0.2, 0.4, 0.6 decoded), and the picker lets go of the well;
- a click on the well opens "Color Picker" on it again; a new hex shows in the well and
  Cancel gives back the colour the well had when it opened;
- 21 presses of Save wrap the 4 x 5 swatch grid once and reach prefs.txt in the per-user
  folder: the cursor stands on the second column of the first row;
- a click on the grayscale well opens the grayscale picker, and a click on the top value
  block gives the well 1.0.
- the picker's display HSV, entries and 20 variation swatches agree with Python's
  colorsys and the variations' generator recomputed here, for seed 0 and, after
  "Similar", seed 1;
- on the screen (ImageMagick, within 2 %): the current colour box shows #336699, each
  variation box its recomputed colour (as the GUI's sRGB fill puts display colours on
  the sRGB screen), the square's top right corner the pure hue and the hue bar the
  hue of each height; the grayscale picker's 11 value blocks show 0.0 to 1.0.
Pop-ups: one closes when the main window is clicked; with selfDestruct off it stays open
and is told every frame that it lost the focus. On the screen the open pop-up's frame
stands on the button's bottom-left corner, its content size plus a one-pixel border on
every side, the border one colour, the text inside. The pop-up cases run on the bare
server and again under the openbox window manager.
Performance: typing 30 into "Interval:" and quitting leaves "perWindowFrameCount 30" in
prefs.txt. The scene's frame times alternate between 20 and 40 ms: on the screen the
graph's columns fill from the left, alternately two fifths and four fifths of its
height.
Waits end as soon as the report is seen; a click waits until the gallery reports its
control under the pointer."""

import colorsys
import gallery_reports
import math
import os
import screen_checks
import struct
import queue
import subprocess
import sys
import threading
import time

GALLERY, HOME = sys.argv[1], sys.argv[2]
SHOTS = os.environ.get('LANTRIX_TEST_IMAGES', HOME)
PREFS = os.path.join(os.environ.get('XDG_DATA_HOME', os.path.join(HOME, '.local/share')),
                     'Quorvane Lantrix 5', 'prefs.txt')
CHECKS = screen_checks.Checks(SHOTS)
check, settled, failures = CHECKS.check, CHECKS.settled, CHECKS.failures


def srgb_decode(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


if os.path.exists(PREFS):
    os.remove(PREFS)
proc = None
lines = None
state = {}


def start(scene):
    global proc, lines
    proc = subprocess.Popen([GALLERY, '--scene', scene], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines = queue.Queue()
    threading.Thread(target=gallery_reports.read_reports, args=(proc.stdout, lines), daemon=True).start()
    state.clear()
    state.update({'well': None, 'open': None, 'gray': None, 'perf': None, 'model': None, 'hover': None,
                  'popup': {'open': False, 'lost': 0, 'size': [0, 0]}})
    found = gallery_reports.wait_for(lines, lambda m: (take(m), 'ready' in m)[1], 60)
    check(found is not None, 'the gallery reports ready in scene ' + scene)
    return found['controls'] if found else {}


def stop():
    proc.terminate()
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()


def read_prefs(until):
    prefs = b''
    for attempt in range(100):
        if os.path.exists(PREFS):
            with open(PREFS, 'rb') as f:
                prefs = f.read()
            if until(prefs):
                break
        time.sleep(0.2)
    return prefs


def take(msg):
    if msg.get('ctl') == 'picker_well' and 'value' in msg:
        state['well'] = msg['value']
    if msg.get('ctl') == 'picker_model' and 'value' in msg:
        state['model'] = msg['value']
    if msg.get('ctl') == 'picker_open' and 'value' in msg:
        state['open'] = msg['value']
    if msg.get('ctl') == 'picker_graywell' and 'value' in msg:
        state['gray'] = msg['value']
    if msg.get('ctl') == 'perf' and 'value' in msg:
        state['perf'] = msg['value']
    if msg.get('ctl') == 'popup' and 'value' in msg:
        state['popup'] = msg['value']
    if msg.get('ctl') == 'hover' and 'value' in msg:
        state['hover'] = msg['value']


def wait_until(predicate, seconds=60):
    if predicate():
        return True
    return gallery_reports.wait_for(lines, lambda m: (take(m), predicate())[1], seconds) is not None


def xdotool(*args):
    """One input step; the program's next report says when it has taken effect (the
    pointer's moves wait until the server has moved it)."""
    if args[0] == 'mousemove':
        args = ('mousemove', '--sync') + args[1:]
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


def click(name, hovered=True):
    """Clicks the control once the program has it under the pointer. The server moves
    the pointer at once, but a window can still stand over the control on the screen:
    a pop-up the program has reported closed stays mapped until its frame goes a tick
    later (and under a window manager until the manager takes its frame down), and a
    click made then goes to that window and is lost. Not hovered: a click beside an
    open pop-up, which is modal (the main window's controls see no pointer until it
    closes)."""
    x, y, w, h = controls[name]
    xdotool('mousemove', x + w // 2, y + h // 2)
    if hovered:
        check(wait_until(lambda: state['hover'] == name, 30), 'the pointer reaches %s: %r' % (name, state['hover']))
    xdotool('click', 1)


def near(value, want, tolerance=1e-3):
    return value is not None and len(value) == 3 and all(abs(a - b) <= tolerance for a, b in zip(value, want))


def type_hex(digits):
    click('picker_hex')
    xdotool('key', 'ctrl+a')
    xdotool('type', '--delay', '150', digits)
    xdotool('key', 'Return')


def round_half_away(v):
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


def lcg(x):
    return (x * 214013 + 2531011) & 0xFFFFFFFF


def unit(x):
    """The generator's step as a float in [0, 1): its bits 9-31 masked to 16 bits of mantissa."""
    return struct.unpack('<f', struct.pack('<I', 0x3F800000 | ((x >> 9) & 0x7FFF80)))[0] - 1.0


def variations(hue, saturation, value, seed):
    """The 20 variation swatches' display colours, column by column, top row first."""
    out = []
    state = seed
    for _ in range(20):
        x1 = lcg(state)
        x2 = lcg(x1)
        x3 = lcg(x2)
        state = x3
        h = hue + (2.0 * math.sqrt(unit(x1)) - 1.0) * 30.0
        if h < 0.0:
            h += 360.0
        elif h >= 360.0:
            h -= 360.0
        ds = 0.3 * unit(x2) - 0.15
        dv = 0.2 * unit(x3) - 0.1
        if not 0.0 <= saturation + ds <= 1.0:
            ds = -ds
        if not 0.0 <= value + dv <= 1.0:
            dv = -dv
        out.append(colorsys.hsv_to_rgb(h / 360.0, saturation + ds, value + dv))
    return out


def byte(color):
    return tuple(round(c * 255.0) for c in color)


def srgb_encode(x):
    return 12.92 * x if x <= 0.0031308 else 1.055 * x ** (1.0 / 2.4) - 0.055


def shown(display):
    """The 8-bit screen colour of a display colour drawn by the GUI's sRGB fill: the fill
    raises it to the power 2.2 and the sRGB screen encodes that (dark levels come out a
    little darker than the display value itself)."""
    return tuple(round(srgb_encode(max(c, 0.0) ** 2.2) * 255.0) for c in display)


def check_picker_model(hexcolor):
    """The picker's HSV, entries and variations against Python's own arithmetic."""
    model = state['model']
    check(model is not None, 'the picker reports its model')
    if not model:
        return
    r, g, b = ((hexcolor >> 16) & 255) / 255.0, ((hexcolor >> 8) & 255) / 255.0, (hexcolor & 255) / 255.0
    h, s, v = colorsys.rgb_to_hsv(r, g, b)
    want = [h * 360.0, s, v]
    check(all(abs(a - b) < 1e-4 * max(1.0, abs(b)) for a, b in zip(model['hsv'], want)),
          'display HSV of %06x is colorsys %s: %s' % (hexcolor, want, model['hsv']))
    entries = [round_half_away(255 * c) for c in colorsys.hsv_to_rgb(h, s, v)] + \
              [round_half_away(h * 360.0), round_half_away(s * 100.0), round_half_away(v * 100.0), hexcolor]
    check(model['entries'] == entries, 'entries R, G, B, H, S, V, hex %s: %s' % (entries, model['entries']))
    ours = variations(model['hsv'][0], model['hsv'][1], model['hsv'][2], model['seed'])
    worst = max(abs(a - b) for mine, theirs in zip(ours, model['variations']) for a, b in zip(mine, theirs))
    check(len(model['variations']) == 20 and worst < 2e-4,
          'the 20 variations match the generator recomputed in Python (worst %.2g)' % worst)
    return ours


def check_picker_screen(path, hexcolor, swatches):
    """What the colour picker shows, measured on the screen."""
    want = ((hexcolor >> 16) & 255, (hexcolor >> 8) & 255, hexcolor & 255)
    off = screen_checks.differing(path, screen_checks.inset(controls['picker_current'], 3), shown([c / 255.0 for c in want]))
    check(off == 0, 'the current colour box shows #%06x on the screen (%d pixels off)' % (hexcolor, off))
    bad = []
    for i, color in enumerate(swatches or []):
        off = screen_checks.differing(path, screen_checks.inset(controls['picker_var%d' % i], 3), shown(color))
        if off:
            bad.append((i, shown(color), screen_checks.mean(sum(screen_checks.pixels(
                path, screen_checks.inset(controls['picker_var%d' % i], 3)), []))))
    check(swatches and not bad, 'each variation box shows its recomputed colour: %s' % bad[:3])
    # The square's top right corner is the pure hue; its bottom edge black, top left white.
    x, y, w, h = controls['picker_square']
    hue = colorsys.rgb_to_hsv(*[c / 255.0 for c in want])[0]
    pure = byte(colorsys.hsv_to_rgb(hue, 1.0, 1.0))
    # (The square's image darkens it from the top down: a few levels already there.)
    for name, rect, color in (('top right', [x + w - 5, y + 2, 3, 3], pure), ('top left', [x + 2, y + 2, 3, 3], (250, 250, 250)),
                              ('bottom', [x + 2, y + h - 5, w - 4, 3], (0, 0, 0))):
        off = screen_checks.differing(path, rect, color, '4%')
        check(off == 0, 'the square\'s %s shows %s (%d pixels off: %s)' %
              (name, color, off, screen_checks.mean(sum(screen_checks.pixels(path, rect), []))))
    # The hue bar: hue = height from the bottom x 360.
    x, y, w, h = controls['picker_huebar']
    wrong = []
    for fraction in (0.1, 0.3, 0.5, 0.7, 0.9):
        row = y + h - 1 - int(fraction * h)
        seen = screen_checks.mean(screen_checks.pixels(path, [x + w // 2 - 2, row, 4, 1])[0])
        got = colorsys.rgb_to_hsv(*[c / 255.0 for c in seen])[0] * 360.0
        if min(abs(got - fraction * 360.0), 360.0 - abs(got - fraction * 360.0)) > 4.0:
            wrong.append((fraction, round(got, 1)))
    check(not wrong, 'the hue bar shows hue = height x 360: %s' % wrong)


def check_gray_blocks(path, cursor_block):
    """The grayscale picker's value blocks: block i (from the bottom) shows i / 10."""
    x, y, w, h = controls['picker_grayblocks']
    step = h / 11.0
    bad = []
    for i in range(11):
        if i == cursor_block:
            continue  # the block cursor sits on it
        top = y + h - step * (i + 1)
        rect = [x + 3, int(math.ceil(top)) + 3, w - 6, int(step) - 6]
        level = shown([i / 10.0])[0]
        off = screen_checks.differing(path, rect, (level, level, level))
        if off:
            bad.append((i, level, screen_checks.mean(sum(screen_checks.pixels(path, rect), []))))
    check(not bad, 'the value blocks show 0.0 at the bottom to 1.0 at the top: %s' % bad[:3])


def check_graph(path):
    """The graph's inner columns: filled from the left, alternately 2/5 and 4/5 high."""
    x, y, w, h = screen_checks.inset(controls['perf_graph'], 1)
    rows = screen_checks.pixels(path, [x, y, w, h])
    def graph_pixel(c):
        return max(c) - min(c) < 12 and min(c) > 90
    heights = [sum(1 for r in range(h) if graph_pixel(rows[r][col])) for col in range(w)]
    filled = 0
    while filled < w and heights[filled] > 0:
        filled += 1
    check(filled >= 8 and all(v == 0 for v in heights[filled:]),
          'the graph fills its columns from the left edge: %d filled, then %s' % (filled, heights[filled:filled + 8]))
    low, high = 0.4 * h, 0.8 * h
    pairs = [(heights[i], heights[i + 1]) for i in range(0, filled - 1, 2)]
    # Guide lines cross the area and take a row or two from its gray.
    good = all(min(abs(a - low), abs(a - high)) <= 3 and min(abs(b - low), abs(b - high)) <= 3 and
               abs(a - b) >= 0.3 * h for a, b in pairs)
    check(pairs and good, 'columns alternate between %d and %d rows: %s' % (low, high, heights[:12]))
    # The guides of 30, 60 and 120 frames per second on the range 0-50, in their linear
    # colours (1, 0.2, 0.2) and so on: 0.2 is level 124 on the sRGB screen.
    gx, gy, gw, gh = controls['perf_graph']
    for value, color in ((33.333332, (255, 124, 124)), (16.666666, (255, 255, 124)), (8.333333, (124, 255, 124))):
        row = gy + gh - 1 - int(round(value / 50.0 * gh))
        hits = sum(1 for r in range(row - 1, row + 2)
                   for c in screen_checks.pixels(path, [gx + filled + 4, r, gw - filled - 8, 1])[0]
                   if screen_checks.distance(c, color) < 60)
        check(hits >= gw - filled - 12, 'the guide at %.1f ms is drawn in %s at row %d: %d pixels' % (value, color, row, hits))


def check_popup(path, where):
    """The open pop-up's frame on the screen: its bottom-left corner on the button's, its
    content size plus one pixel of border on every side (the window's frame art marks
    the four corners), and its text inside."""
    ax, ay, aw, ah = controls['popup_open']
    cw, ch = state['popup']['size']
    fw, fh = int(cw) + 2, int(ch) + 2
    fx, fy = ax, ay + ah - fh
    corners = [(fx, fy), (fx + fw - 1, fy), (fx, fy + fh - 1), (fx + fw - 1, fy + fh - 1)]
    beyond = [(fx - 1, fy - 1), (fx + fw, fy - 1), (fx - 1, fy + fh), (fx + fw, fy + fh)]
    seen = [screen_checks.pixels(path, [x, y, 1, 1])[0][0] for x, y in corners]
    outside = [screen_checks.pixels(path, [x, y, 1, 1])[0][0] for x, y in beyond]
    inside = screen_checks.pixels(path, [fx + 3, fy + 3, fw - 6, fh - 6])
    background = screen_checks.mean([inside[0][0], inside[-1][0], inside[0][-1], inside[-1][-1]])
    check(all(screen_checks.distance(c, seen[0]) <= 3 for c in seen) and screen_checks.distance(seen[0], background) >= 8,
          '%s: the pop-up\'s frame corners stand at (%d, %d) %d x %d: %s, inside %s' %
          (where, fx, fy, fw, fh, seen, background))
    check(all(screen_checks.distance(c, seen[0]) > 3 for c in outside),
          '%s: the frame ends there (diagonally outside: %s)' % (where, outside))
    text = sum(1 for row in inside for c in row if min(c) > 150)
    check(text > 50, '%s: the pop-up\'s text is drawn inside (%d light pixels)' % (where, text))


def popup_cases(where):
    click('popup_open')
    check(wait_until(lambda: state['popup']['open']), '%s: the pop-up opens: %s' % (where, state['popup']))
    settled(lambda path: check_popup(path, where), 'popup_%s.png' % where)
    click('popup_main', hovered=False)
    check(wait_until(lambda: not state['popup']['open']), '%s: a click on the main window closes it: %s' %
          (where, state['popup']))
    lost = state['popup']['lost']
    click('popup_keep')
    check(wait_until(lambda: state['popup']['open']), '%s: the kept pop-up opens: %s' % (where, state['popup']))
    # It holds the focus until the main window is clicked: nothing counts before.
    wait_until(lambda: state['popup']['lost'] > lost, 1.5)
    check(state['popup']['open'] and state['popup']['lost'] == lost,
          '%s: the opened pop-up has the focus: %s' % (where, state['popup']))
    click('popup_main', hovered=False)
    check(wait_until(lambda: state['popup']['lost'] >= lost + 3),
          '%s: the kept pop-up counts frames without the focus: %s' % (where, state['popup']))
    check(state['popup']['open'], '%s: with selfDestruct off it stays open: %s' % (where, state['popup']))


try:
    controls = start('picker')
    opening = [0.2, 0.5, 0.8]
    want = [srgb_decode(v) for v in (0x33 / 255, 0x66 / 255, 0x99 / 255)]

    type_hex('336699')
    check(wait_until(lambda: near(state['well'], want)), 'hex 336699 shows in the well: %s' % state['well'])
    wait_until(lambda: state['model'] and state['model']['entries'][6] == 0x336699, 10)
    swatches = check_picker_model(0x336699)
    settled(lambda path: check_picker_screen(path, 0x336699, swatches), 'picker.png')
    # "Similar" takes the next seed: new variations, still the generator's.
    click('picker_similar')
    check(wait_until(lambda: state['model'] and state['model']['seed'] == 1, 10), '"Similar" takes seed 1: %s' %
          (state['model'] or {}).get('seed'))
    swatches = check_picker_model(0x336699)
    settled(lambda path: check_picker_screen(path, 0x336699, swatches), 'picker_similar.png')
    click('picker_ok')
    check(wait_until(lambda: state['open'] == ''), 'OK lets go of the well: %r' % state['open'])
    check(near(state['well'], want), 'OK keeps %s: %s' % (want, state['well']))

    click('picker_well')
    check(wait_until(lambda: state['open'] == 'Color Picker'), 'a click on the well opens "Color Picker": %r' % state['open'])
    type_hex('000000')
    check(wait_until(lambda: near(state['well'], [0, 0, 0])), 'hex 000000 shows in the well: %s' % state['well'])
    click('picker_cancel')
    check(wait_until(lambda: state['open'] == '' and near(state['well'], want)),
          'Cancel restores %s: %s (%r)' % (want, state['well'], state['open']))

    click('picker_well')
    check(wait_until(lambda: state['open'] == 'Color Picker'), 'the well opens the picker again')
    sx, sy, sw, sh = controls['picker_save']
    xdotool('mousemove', sx + sw // 2, sy + sh // 2)
    xdotool('click', '--repeat', 21, '--delay', 150, 1)
    prefs = read_prefs(lambda p: b'pickerSwatchCoordX 1' in p and b'pickerSwatchCoordY 0' in p)
    check(b'pickerSwatchCoordX 1' in prefs and b'pickerSwatchCoordY 0' in prefs,
          '21 Saves leave the swatch cursor at column 1, row 0 in prefs.txt: %r' %
          [l for l in prefs.split(b'\n') if b'pickerSwatch' in l][:3])

    click('picker_graywell')
    check(wait_until(lambda: state['open'] == 'Grayscale Picker'),
          'a click on the grayscale well opens "Grayscale Picker": %r' % state['open'])
    settled(lambda path: check_gray_blocks(path, 3), 'grayscale.png')  # the well holds 0.3
    gx, gy, gw, gh = controls['picker_grayblocks']
    xdotool('mousemove', gx + gw // 2, gy + 4)
    xdotool('click', 1)
    check(wait_until(lambda: state['gray'] is not None and abs(state['gray'] - 1.0) < 1e-6),
          'the top block gives 1.0: %s' % state['gray'])
    stop()

    controls = start('perf')
    click('perf_interval')
    xdotool('key', 'ctrl+a')
    xdotool('type', '--delay', '150', '30')
    xdotool('key', 'Return')
    check(wait_until(lambda: state['perf'] == 30), '"Interval:" takes 30: %s' % state['perf'])
    settled(check_graph, 'perf.png')
    stop()
    prefs = read_prefs(lambda p: b'perWindowFrameCount 30' in p)
    check(b'perWindowFrameCount 30\r\n' in prefs, 'quitting writes "perWindowFrameCount 30" to prefs.txt: %r' %
          [l for l in prefs.split(b'\n') if b'perWindowFrameCount' in l])

    controls = start('popup')
    popup_cases('bare server')
    stop()

    # A user has a window manager: the same under openbox.
    wm = subprocess.Popen(['openbox', '--sm-disable'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if subprocess.run(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], capture_output=True, text=True,
                              timeout=30).stdout.find('window id') >= 0:
                break
            time.sleep(0.1)
        controls = start('popup')
        popup_cases('openbox')
        stop()
    finally:
        wm.terminate()
        wm.wait(timeout=30)
        proc = None
finally:
    if proc:
        stop()

if failures:
    print('%d failure(s)' % len(failures))
    sys.exit(1)
print('compound e2e: all passed')
