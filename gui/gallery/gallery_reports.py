"""The gallery's JSON report lines, shared by its end-to-end tests.

gui_gallery prints one JSON object per line ({"ready": …}, {"ctl": …}); log lines
between them are skipped."""

import json
import queue
import subprocess
import threading
import time


def read_reports(stream, into):
    """Puts every JSON line of stream into the queue `into` (run on a thread)."""
    for line in stream:
        line = line.strip()
        if line.startswith('{'):
            try:
                into.put(json.loads(line))
            except ValueError:
                pass  # a log line, not a report


def wait_for(reports, predicate, seconds):
    """The first report within seconds for which predicate holds, else None."""
    end = time.time() + seconds
    while time.time() < end:
        try:
            msg = reports.get(timeout=0.2)
        except queue.Empty:
            continue
        if predicate(msg):
            return msg
    return None


class Scene:
    """The gallery running one scene: `with Scene(gallery, 'canvas') as scene:` starts it
    and reads its reports into scene.reports; however the block ends, the program is
    stopped (killed when it does not end within 30 s)."""

    def __init__(self, gallery, name):
        self.command = [gallery, '--scene', name]
        self.reports = queue.Queue()
        self.proc = None

    def __enter__(self):
        self.proc = subprocess.Popen(self.command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        threading.Thread(target=read_reports, args=(self.proc.stdout, self.reports), daemon=True).start()
        return self

    def wait_ready(self, seconds=60):
        """The scene's "ready" report (its controls' places), or None."""
        return wait_for(self.reports, lambda m: 'ready' in m, seconds)

    def __exit__(self, *exc):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        return False


def menu_item(reports, caption, menu_window, seconds=10):
    """The centre of the open menu's item `caption` on the root window, once the program's
    latest menu report lists it inside the menu's window as the X server shows it
    (menu_window() gives its (x, y, w, h), or None while none shows); None when that
    does not come within seconds. Reports read meanwhile are used up."""
    end = time.time() + seconds
    items = {}
    while True:
        box = menu_window()
        rect = items.get(caption)
        if box and rect:
            x, y = rect[0] + rect[2] // 2, rect[1] + rect[3] // 2
            if box[0] <= x < box[0] + box[2] and box[1] <= y < box[1] + box[3]:
                return x, y
        if time.time() >= end:
            return None
        try:
            msg = reports.get(timeout=0.1)
        except queue.Empty:
            continue
        if msg.get('ctl') == 'menu':
            items = msg['value']
