"""What window runs of a test program that reports itself share (the texture project's
layer and panel runs, the Materials window's run): the program started with its output
read line by line on a thread (JSON reports of its controls and values, error lines
collected), checks that count failures, clicks on reported rectangles, and xdotool.
A wait that fails says what the program was doing: whether it still ran (its CPU time over
the wait, its threads' states and stacks) or how it ended, and its last lines of output."""

import collections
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
        # The program's last lines, whatever they say: a failed wait shows them.
        self.tail = collections.deque(maxlen=40)
        self.said_state = False
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.proc.stdout:
            self.tail.append(line.rstrip('\n'))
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
        cpu_before = process_cpu_seconds(self.proc.pid)
        started = time.time()
        if self.wait_quietly(test, seconds):
            return True
        check(False, what)
        self.say_state(time.time() - started, cpu_before)
        return False

    def say_state(self, waited, cpu_before):
        """Once a run: how the program stands after a wait that failed."""
        if self.said_state:
            return
        self.said_state = True
        status = self.proc.poll()
        if status is None:
            cpu = process_cpu_seconds(self.proc.pid)
            used = 'unknown' if cpu < 0 or cpu_before < 0 else '%.1f s' % (cpu - cpu_before)
            print('The program still runs: %s of CPU over the %.0f s wait; its threads:' % (used, waited))
            print(thread_states(self.proc.pid), end='')
            print(thread_stacks(self.proc.pid), end='')
        elif status < 0:
            print('The program ended on signal %d.' % -status)
        else:
            print('The program ended with status %d.' % status)
        print('Its last lines of output:')
        for line in list(self.tail):
            print('  | ' + line[:300])
        sys.stdout.flush()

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


def process_cpu_seconds(pid):
    """User and system CPU seconds the process used so far; -1 when they cannot be read."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            text = f.read()
    except OSError:
        return -1.0
    # The command name may hold spaces: the fields count from its closing parenthesis.
    fields = text[text.rfind(')') + 2:].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def thread_states(pid):
    """'name state wait-channel' for each thread of the process, one a line."""
    out = ''
    task = '/proc/%d/task' % pid
    try:
        tids = sorted(os.listdir(task), key=int)
    except OSError:
        return out
    for tid in tids:
        try:
            with open('%s/%s/stat' % (task, tid)) as f:
                stat = f.read()
            with open('%s/%s/wchan' % (task, tid)) as f:
                wchan = f.read().strip()
        except OSError:
            continue
        out += '  %s %s %s\n' % (stat[stat.find('(') + 1:stat.rfind(')')], stat[stat.rfind(')') + 2], wchan)
    return out


def thread_stacks(pid):
    """Every thread's stack where gdb is installed and may attach; empty otherwise."""
    if not os.path.exists('/usr/bin/gdb'):
        return ''
    try:
        run = subprocess.run(['/usr/bin/gdb', '-p', str(pid), '-batch', '-nx', '-ex', 'set pagination off',
                              '-ex', 'thread apply all bt 30'], capture_output=True, text=True, timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return ''
    return ''.join('  ' + line + '\n' for line in run.stdout.splitlines() if line.startswith(('#', 'Thread')))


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
