#!/usr/bin/python3
"""End-to-end test of reloading a referenced model when the program's window gets the
keyboard back, inside a virtual X server: model_reload_e2e_test.py PROGRAM

The program imports a small OBJ file as an external model. For each case the preferences
are set, the file is touched newer, and the keyboard goes to another window and back
(xdotool). With "autoModelReload" and "autoTextureReload" on, exactly one "Reload - "
line follows; with either off, none. The program reports every regained focus after the
editor has handled it, with the count of reload lines logged so far: each case waits
for that report, never for time. A last case with both on again reloads once, so the
file the negative cases left newer was indeed waiting."""

import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

PROGRAM = sys.argv[1]
failures = []

TRIANGLE_OBJ = 'o Tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n'


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)
    return condition


class ReloadApp:
    def __init__(self, program, model):
        self.proc = subprocess.Popen([program, model], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.reports = queue.Queue()
        self.focus = 0
        self.reloads = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            line = line.strip()
            if line.startswith('{'):
                try:
                    self.reports.put(json.loads(line))
                except ValueError:
                    pass

    def wait(self, predicate, seconds=90):
        """The first report satisfying predicate; None when none comes in `seconds` (a
        failure bound only) or the program ended."""
        end = time.time() + seconds
        while time.time() < end:
            try:
                report = self.reports.get(timeout=0.5)
            except queue.Empty:
                if self.proc.poll() is not None:
                    return None
                continue
            if 'focus' in report:
                self.focus = report['focus']
                self.reloads = report['reloads']
            if predicate(report):
                return report
        return None

    def send(self, line):
        self.proc.stdin.write(line + '\n')
        self.proc.stdin.flush()

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def xdo(*args):
    return subprocess.run(['xdotool'] + [str(a) for a in args], capture_output=True, text=True, timeout=30).stdout


def find_window(*search, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        ids = xdo('search', *search).split()
        if ids:
            return ids[-1]
        time.sleep(0.3)
    return None


def main():
    folder = tempfile.mkdtemp(prefix='model_reload_e2e_')
    model = os.path.join(folder, 'reloaded.obj')
    with open(model, 'w') as f:
        f.write(TRIANGLE_OBJ)
    # Older than the import, so only the touches below make it newer.
    past = time.time() - 3600
    os.utime(model, (past, past))
    app = ReloadApp(PROGRAM, model)
    away = None
    try:
        if not check(app.wait(lambda r: r.get('ready')) is not None, 'the program imports the model and shows'):
            return
        window = find_window('--pid', app.proc.pid)
        away = subprocess.Popen(['xmessage', '-title', 'model-reload-away', '-geometry', '+600+500', 'away'])
        away_window = find_window('--name', 'model-reload-away')
        if not check(window is not None and away_window is not None, 'both windows are on the screen'):
            return
        xdo('windowfocus', '--sync', window)
        if not check(app.wait(lambda r: r.get('key') == 1) is not None, 'the window has the keyboard'):
            return
        seq = 0
        stamp = time.time()
        cases = [((1, 1), 1), ((0, 1), 0), ((1, 0), 0), ((1, 1), 1)]
        for (models, textures), expected in cases:
            seq += 1
            app.send('prefs %d %d' % (models, textures))
            if not check(app.wait(lambda r, s=seq: r.get('seq') == s) is not None,
                         'prefs %d %d take effect' % (models, textures)):
                return
            stamp += 10
            os.utime(model, (stamp, stamp))
            # The program must see itself without the keyboard before it gets it back.
            xdo('windowfocus', '--sync', away_window)
            if not check(app.wait(lambda r: r.get('key') == 0) is not None,
                         'prefs %d %d: the window loses the keyboard' % (models, textures)):
                return
            before_focus, before_reloads = app.focus, app.reloads
            xdo('windowfocus', '--sync', window)
            report = app.wait(lambda r, f=before_focus: r.get('focus', 0) > f)
            if not check(report is not None, 'prefs %d %d: the regained focus is reported' % (models, textures)):
                return
            check(report['reloads'] - before_reloads == expected,
                  'prefs %d %d: %d reload line(s) after the focus came back, %d expected' %
                  (models, textures, report['reloads'] - before_reloads, expected))
    finally:
        if away:
            away.terminate()
        app.stop()
        shutil.rmtree(folder, ignore_errors=True)


main()
if failures:
    print('%d check(s) failed' % len(failures))
    sys.exit(1)
print('model_reload_e2e: all checks passed')
