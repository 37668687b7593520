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
Pop-ups: one closes when the main window is clicked; with selfDestruct off it stays open
and is told every frame that it lost the focus.
Performance: typing 30 into "Interval:" and quitting leaves "perWindowFrameCount 30" in
prefs.txt.
Waits end as soon as the report is seen."""

import gallery_reports
import os
import queue
import subprocess
import sys
import threading
import time

GALLERY, HOME = sys.argv[1], sys.argv[2]
PREFS = os.path.join(os.environ.get('XDG_DATA_HOME', os.path.join(HOME, '.local/share')),
                     'Quorvane Lantrix 5', 'prefs.txt')
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)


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
    state.update({'well': None, 'open': None, 'gray': None, 'perf': None, 'popup': {'open': False, 'lost': 0}})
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
    if msg.get('ctl') == 'picker_open' and 'value' in msg:
        state['open'] = msg['value']
    if msg.get('ctl') == 'picker_graywell' and 'value' in msg:
        state['gray'] = msg['value']
    if msg.get('ctl') == 'perf' and 'value' in msg:
        state['perf'] = msg['value']
    if msg.get('ctl') == 'popup' and 'value' in msg:
        state['popup'] = msg['value']


def wait_until(predicate, seconds=60):
    if predicate():
        return True
    return gallery_reports.wait_for(lines, lambda m: (take(m), predicate())[1], seconds) is not None


def xdotool(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)
    time.sleep(0.3)


def click(name):
    x, y, w, h = controls[name]
    xdotool('mousemove', x + w // 2, y + h // 2)
    xdotool('click', 1)


def near(value, want, tolerance=1e-3):
    return value is not None and len(value) == 3 and all(abs(a - b) <= tolerance for a, b in zip(value, want))


def type_hex(digits):
    click('picker_hex')
    xdotool('key', 'ctrl+a')
    xdotool('type', '--delay', '150', digits)
    xdotool('key', 'Return')


try:
    controls = start('picker')
    opening = [0.2, 0.5, 0.8]
    want = [srgb_decode(v) for v in (0x33 / 255, 0x66 / 255, 0x99 / 255)]

    type_hex('336699')
    check(wait_until(lambda: near(state['well'], want)), 'hex 336699 shows in the well: %s' % state['well'])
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
    for i in range(21):
        xdotool('click', 1)
    prefs = read_prefs(lambda p: b'pickerSwatchCoordX 1' in p and b'pickerSwatchCoordY 0' in p)
    check(b'pickerSwatchCoordX 1' in prefs and b'pickerSwatchCoordY 0' in prefs,
          '21 Saves leave the swatch cursor at column 1, row 0 in prefs.txt: %r' %
          [l for l in prefs.split(b'\n') if b'pickerSwatch' in l][:3])

    click('picker_graywell')
    check(wait_until(lambda: state['open'] == 'Grayscale Picker'),
          'a click on the grayscale well opens "Grayscale Picker": %r' % state['open'])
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
    stop()
    prefs = read_prefs(lambda p: b'perWindowFrameCount 30' in p)
    check(b'perWindowFrameCount 30\r\n' in prefs, 'quitting writes "perWindowFrameCount 30" to prefs.txt: %r' %
          [l for l in prefs.split(b'\n') if b'perWindowFrameCount' in l])

    controls = start('popup')
    click('popup_open')
    check(wait_until(lambda: state['popup']['open']), 'the pop-up opens: %s' % state['popup'])
    click('popup_main')
    check(wait_until(lambda: not state['popup']['open']), 'a click on the main window closes it: %s' % state['popup'])
    click('popup_keep')
    check(wait_until(lambda: state['popup']['open']), 'the kept pop-up opens: %s' % state['popup'])
    # It holds the focus until the main window is clicked: nothing counts before.
    wait_until(lambda: state['popup']['lost'] > 0, 1.5)
    check(state['popup']['open'] and state['popup']['lost'] == 0,
          'the opened pop-up has the focus: %s' % state['popup'])
    click('popup_main')
    check(wait_until(lambda: state['popup']['lost'] >= 3), 'the kept pop-up counts frames without the focus: %s' % state['popup'])
    check(state['popup']['open'], 'with selfDestruct off it stays open: %s' % state['popup'])
finally:
    if proc:
        stop()

if failures:
    print('%d failure(s)' % len(failures))
    sys.exit(1)
print('compound e2e: all passed')
