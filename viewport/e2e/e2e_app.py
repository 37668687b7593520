"""The program under test in the viewport's end-to-end scripts: started with flags, its
JSON reports (one per standard-output line starting with "{") read on a thread, waited
for with a deadline, and its window found on the X server by its process id; and the
screen captured from the X server."""

import json
import os
import queue
import subprocess
import threading
import time


class App:
    """With report_pipe, the reports come through a pipe of their own, whose write end the
    program inherits as the descriptor named by LANTRIX_E2E_REPORT_FD: the program's
    standard output is block-buffered into a pipe, so a plug-in's prints through it
    arrive seconds late and in bursts; its own output is still read (and its reports
    taken) so that it never blocks on a full pipe."""

    def __init__(self, program, *flags, report_pipe=False):
        env, keep, ends = None, (), None
        if report_pipe:
            ends = os.pipe()
            env = dict(os.environ, LANTRIX_E2E_REPORT_FD=str(ends[1]))
            keep = (ends[1],)
        self.proc = subprocess.Popen([program] + list(flags), stdout=subprocess.PIPE, text=True, env=env,
                                     pass_fds=keep)
        self.lines = queue.Queue()
        self.last = None
        threading.Thread(target=self._read, args=(self.proc.stdout,), daemon=True).start()
        if ends:
            os.close(ends[1])
            threading.Thread(target=self._read, args=(os.fdopen(ends[0], 'r'),), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            line = line.strip()
            if line.startswith('{'):
                try:
                    self.lines.put(json.loads(line))
                except ValueError:
                    pass

    def wait(self, predicate, seconds=60):
        """The latest report once it satisfies predicate; None when none does within
        `seconds`, or when the program ended and left no report to read."""
        end = time.time() + seconds
        while time.time() < end:
            if self.last is not None and predicate(self.last):
                return self.last
            try:
                self.last = self.lines.get(timeout=0.5)
            except queue.Empty:
                if self.proc.poll() is not None:
                    return None
        return None

    def window_id(self, seconds=30):
        """The id of the program's (last) window, or None when none shows in time."""
        end = time.time() + seconds
        while time.time() < end:
            out = subprocess.run(['xdotool', 'search', '--pid', str(self.proc.pid)], capture_output=True, text=True,
                                 timeout=30)
            ids = out.stdout.split()
            if ids:
                return ids[-1]
            time.sleep(0.5)
        return None

    def window_origin(self, seconds):
        """The window's top-left corner on the screen."""
        end = time.time() + seconds
        while time.time() < end:
            window = self.window_id(end - time.time())
            if window is None:
                return None
            geometry = subprocess.run(['xdotool', 'getwindowgeometry', '--shell', window], capture_output=True,
                                      text=True, timeout=30).stdout
            values = dict(line.split('=', 1) for line in geometry.split() if '=' in line)
            if 'X' in values and 'Y' in values:
                return int(values['X']), int(values['Y'])
            time.sleep(0.5)
        return None

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def capture(x, y, w, h):
    """The screen rectangle as rows of (r, g, b), top row first, as the user sees it."""
    raw = subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '%dx%d+%d+%d' % (w, h, x, y), '-depth', '8',
                          'rgb:-'], capture_output=True, timeout=60).stdout
    if len(raw) != w * h * 3:
        return None
    return [[tuple(raw[(j * w + i) * 3:(j * w + i) * 3 + 3]) for i in range(w)] for j in range(h)]
