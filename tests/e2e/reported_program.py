"""What window runs of a test program that reports itself share (the texture project's
layer and panel runs, the Materials window's run): the program started with its output
read line by line on a thread (JSON reports of its controls and values, error lines
collected), checks that count failures, clicks on reported rectangles, and xdotool."""

import json
import os
import queue
import subprocess
import sys
import threading
import time

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)
    return condition


class App:
    """The program, run with argv; with_input gives it a pipe for send()."""

    def __init__(self, argv, with_input=False):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE if with_input else None, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        self.lines = queue.Queue()
        self.controls = {}
        self.values = {}
        self.errors = []
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.proc.stdout:
            self.lines.put(line)

    def send(self, command):
        self.proc.stdin.write(command + '\n')
        self.proc.stdin.flush()

    def pump(self, timeout):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            return
        line = line.strip()
        if os.environ.get('REPORTED_PROGRAM_VERBOSE'):
            print(line[:300], flush=True)
        if line.startswith('{'):
            try:
                message = json.loads(line)
            except ValueError:
                return
            if message.get('ready'):
                self.controls = message['controls']
            elif 'ctl' in message:
                self.values[message['ctl']] = message['value']
        elif 'error' in line.lower() or 'cannot open' in line:
            self.errors.append(line)

    def wait_quietly(self, test, seconds):
        """Whether test() comes true within the time, reading reports meanwhile; no check."""
        end = time.time() + seconds
        while time.time() < end:
            if test():
                return True
            if self.proc.poll() is not None:
                break
            self.pump(0.2)
        return test()

    def wait(self, what, test, seconds=60):
        return check(self.wait_quietly(test, seconds), what)

    def centre(self, name, dy=0.5):
        x, y, w, h = self.controls[name]
        return x + w // 2, y + int(h * dy)

    def settle(self, count=3):
        """Reads reports for a moment: between the steps of a click, so that the program
        sees each one in turn."""
        for _ in range(count):
            self.pump(0.05)

    def click(self, name, button='1'):
        """Press and release over the middle of a reported rectangle, each seen in turn."""
        x, y = self.centre(name)
        xdotool('mousemove', x, y)
        self.settle()
        xdotool('mousedown', button)
        self.settle()
        xdotool('mouseup', button)

    def pick_from_menu(self, anchor, item, what, menu):
        """Opens the menu of the reported control `anchor` (a right click) and picks the
        reported item; False when the menu never offers it."""
        end = time.time() + 60
        while time.time() < end:
            self.click(anchor, '3')
            if self.wait_quietly(lambda: item in self.controls, 10):
                self.click(item)
                return self.wait(what + ': the menu closes', lambda: item not in self.controls)
            # A press lost under load opens nothing: close whatever came up and try again.
            xdotool('key', 'Escape')
            self.pump(0.2)
        return check(False, '%s: %s offers "%s"' % (what, menu, item))

    def fresh_frames(self, count=2):
        """Waits until the program has drawn `count` more frames (its "frames" value), so
        the screen shows what it reported."""
        start = int(self.values.get('frames', 0))
        self.wait('the window draws again', lambda: int(self.values.get('frames', 0)) >= start + count)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def xdotool(*args):
    subprocess.run(['xdotool', *[str(a) for a in args]], check=False, timeout=30)


def keep_shot(rect, path):
    """The screen's rectangle (x, y, w, h) as a picture file."""
    x, y, w, h = rect
    subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '%dx%d+%d+%d' % (w, h, x, y), path], check=False)


def finish():
    """Ends the run: one line of counts, status 1 after any failed check."""
    print('%d passed, %d failed' % (0 if failures else 1, 1 if failures else 0))
    sys.exit(1 if failures else 0)
