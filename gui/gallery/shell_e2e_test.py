#!/usr/bin/python3
"""End-to-end test of the shell windows through gui_gallery, inside a virtual X server:
shell_e2e_test.py GALLERY HOME_BASE

Each scene runs with its own per-user folder under HOME_BASE:
- console: a typed print(6*7) reaches log.txt as "> print(6*7)" and then "42";
- profiler: "Copy All Text" in the table's context menu puts tab-separated text on the
  clipboard;
- prefs: unticking "Display Tooltips" and quitting (the window hides) leaves
  "displayTooltips 0" with its CR LF in prefs.txt;
- shaderdebug: the test shader's warning reaches log.txt as "shader: 5".
Timings leave wide margins: the software renderer may tick below 60 per second."""

import gallery_reports
import os
import queue
import shutil
import signal
import subprocess
import sys
import threading
import time

GALLERY, BASE = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=30, **kw)


class Scene:
    def __init__(self, name):
        self.home = os.path.join(BASE, name)
        shutil.rmtree(self.home, ignore_errors=True)
        os.makedirs(self.home)
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, '.local', 'share'))
        self.user = os.path.join(env['XDG_DATA_HOME'], 'Quorvane Lantrix 5')
        self.proc = subprocess.Popen([GALLERY, '--scene', name], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, env=env)
        self.lines = queue.Queue()
        threading.Thread(target=self.reader, daemon=True).start()
        self.ready = self.wait_for(lambda m: m.get('ready'), 90)
        if not self.ready:
            self.proc.kill()
            sys.exit('%s never reported ready: %s' % (name, self.proc.stderr.read()))
        self.controls = self.ready['controls']
        window = run(['xdotool', 'search', '--sync', '--pid', str(self.proc.pid)]).stdout.split()
        self.window = window[-1]

    def reader(self):
        gallery_reports.read_reports(self.proc.stdout, self.lines)

    def wait_for(self, predicate, seconds):
        return gallery_reports.wait_for(self.lines, predicate, seconds)

    def centre(self, name):
        """A control's centre on the root window (the program reports root pixels)."""
        x, y, w, h = self.controls[name]
        return x + w // 2, y + h // 2

    def click(self, x, y, button='1'):
        run(['xdotool', 'mousemove', str(x), str(y)])
        time.sleep(0.4)
        run(['xdotool', 'click', button])
        time.sleep(0.4)

    def quit(self):
        self.proc.send_signal(signal.SIGTERM)
        hidden = self.wait_for(lambda m: m.get('hidden'), 20) is not None
        try:
            status = self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            status = None
        return hidden, status

    def read(self, name, binary=False):
        path = os.path.join(self.user, name)
        if not os.path.exists(path):
            return b'' if binary else ''
        with open(path, 'rb' if binary else 'r', errors=None if binary else 'replace') as f:
            return f.read()


def wait_until(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.3)
    return False


# ---- console ----
s = Scene('console')
check('console_input' in s.controls and 'Clear' in s.controls, 'console controls listed: %s' % list(s.controls))
# Keys go to the window with the X input focus: give it to the console's window first.
run(['xdotool', 'windowfocus', '--sync', s.window])
time.sleep(0.5)
s.click(*s.centre('console_input'))
time.sleep(0.5)
run(['xdotool', 'type', '--delay', '120', 'print(6*7)'])
time.sleep(0.3)
run(['xdotool', 'key', 'Return'])


def printed():
    lines = s.read('log.txt').splitlines()
    return '> print(6*7)' in lines and '42' in lines[lines.index('> print(6*7)') + 1:]


check(wait_until(printed, 15), 'log.txt has "> print(6*7)" then "42": %r' % s.read('log.txt')[-400:])
s.quit()

# ---- profiler ----
s = Scene('profiler')
check('profiler_table' in s.controls, 'profiler_table listed')
x, y, w, h = s.controls['profiler_table']
check(w >= 532, 'the table is at least 532 points wide (%d)' % w)
tx, ty = x + 80, y + 30
before = set(run(['xdotool', 'search', '--pid', str(s.proc.pid)]).stdout.split())
s.click(tx, ty, '3')
menu = None
for attempt in range(20):
    now = set(run(['xdotool', 'search', '--onlyvisible', '--pid', str(s.proc.pid)]).stdout.split())
    new = now - before
    if new:
        menu = sorted(new)[-1]
        break
    time.sleep(0.3)
check(menu is not None, 'the context menu opens')
if menu:
    def menu_box():
        geometry = {}
        for line in run(['xdotool', 'getwindowgeometry', '--shell', menu]).stdout.splitlines():
            key, _, value = line.partition('=')
            geometry[key] = int(value) if value.lstrip('-').isdigit() else value
        return (geometry['X'], geometry['Y'], geometry['WIDTH'], geometry['HEIGHT']) if 'WIDTH' in geometry else None
    # Where the program lays out "Copy All Text".
    item = gallery_reports.menu_item(s.lines, 'Copy All Text', menu_box)
    check(item is not None, 'the context menu lists "Copy All Text" in its window')
    if item:
        s.click(*item)
clip = ''
for attempt in range(15):
    clip = run(['xclip', '-o', '-selection', 'clipboard']).stdout
    if clip:
        break
    time.sleep(0.3)
check(clip.startswith('Name\t') and '\nFrame\t' in clip and 'CPU Time' in clip,
      'Copy All Text puts the table on the clipboard: %r' % clip)
check('2.0 ( 1.00 )\t3' in clip, 'the root row reads 2.0 ( 1.00 ) with 3 samples: %r' % clip)
s.quit()

# ---- prefs ----
s = Scene('prefs')
check('Display Tooltips' in s.controls, 'preferences controls listed by caption')
s.click(*s.centre('Display Tooltips'))
hidden, status = s.quit()
check(hidden and status == 0, 'SIGTERM hides the window and quits (%s, %s)' % (hidden, status))
prefs = s.read('prefs.txt', binary=True)
check(b'displayTooltips 0\r\n' in prefs, 'prefs.txt holds "displayTooltips 0" with CR LF: %r' % prefs[:200])

# ---- shaderdebug ----
s = Scene('shaderdebug')
check('Enable' in s.controls and 'Toggle' in s.controls, 'shader debugger controls listed')
check(wait_until(lambda: 'shader: 5' in s.read('log.txt').splitlines(), 20),
      'log.txt has the warning "shader: 5": %r' % s.read('log.txt')[-400:])
s.quit()

sys.exit(1 if failures else 0)
