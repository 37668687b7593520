#!/usr/bin/python3
"""End-to-end test of docking through gui_gallery's "dock" scene, inside a virtual X
server: dock_e2e_test.py GALLERY SOURCE_DIR HOME_BASE [--big]

Each case runs the scene on its own per-user folder under HOME_BASE, seeded with the
shipped "Classic" workspace as "W", acts with xdotool, counts viewable top-level
windows with xwininfo, and reads the workspace the scene saves on SIGTERM:
- a tab dragged 40 px below its strip becomes one new window, and the saved "frames"
  holds its window, which its old stack no longer has;
- the main window sized to 500 px collapses a side column to 12 with "expandW" its old
  width;
- the floating frame of a tear-off, dragged by its title strip to the main frame's left
  edge, is re-docked as a new first column;
- a +50 px drag of the first separator widens the left column by 50;
- a double click on the title bar maximises the window, a second one restores it.
With --big (a 3840 x 2160 screen) a stored floating frame wider than 3840 opens at the
main frame's place at its minimum width instead.
The scene reports its dock layout whenever it changes ({"dock": …}); the cases act on
and wait for that layout rather than on timing, since the software renderer may tick far
below 60 per second on a loaded machine."""

import gallery_reports
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

GALLERY, SOURCE, BASE = sys.argv[1], sys.argv[2], sys.argv[3]
BIG = '--big' in sys.argv[4:]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)


def run(args):
    return subprocess.run(args, capture_output=True, text=True, timeout=30)


def viewable_windows():
    """Ids of the root's viewable children."""
    out = []
    for line in run(['xwininfo', '-root', '-children']).stdout.splitlines():
        m = re.match(r'\s+(0x[0-9a-f]+)', line)
        if m and 'IsViewable' in run(['xwininfo', '-id', m.group(1)]).stdout:
            out.append(m.group(1))
    return out


def geometry(window):
    info = run(['xwininfo', '-id', window]).stdout
    get = lambda key: int(re.search(key + r':\s+(-?\d+)', info).group(1))
    return get('Absolute upper-left X'), get('Absolute upper-left Y'), get('Width'), get('Height')


def wait_until(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.3)
    return None


class Reports(queue.Queue):
    """The gallery's report lines; the latest dock layout report is kept aside."""

    def __init__(self):
        super().__init__()
        self.layout = None

    def put(self, msg, *args, **kwargs):
        if isinstance(msg, dict) and 'dock' in msg:
            self.layout = msg['dock']
        super().put(msg, *args, **kwargs)


class Scene:
    def __init__(self, case, workspace):
        self.home = os.path.join(BASE, case)
        shutil.rmtree(self.home, ignore_errors=True)
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, '.local', 'share'))
        self.user = os.path.join(env['XDG_DATA_HOME'], 'Quorvane Lantrix 5')
        os.makedirs(os.path.join(self.user, 'workspaces'))
        self.file = os.path.join(self.user, 'workspaces', 'W.json')
        with open(self.file, 'w') as f:
            f.write(workspace)
        before = set(viewable_windows())
        self.proc = subprocess.Popen([GALLERY, '--scene', 'dock', '--workspace', 'W'], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, env=env)
        self.lines = Reports()
        threading.Thread(target=self.reader, daemon=True).start()
        ready = self.wait_for(lambda m: m.get('ready'), 90)
        if not ready:
            self.proc.kill()
            sys.exit('%s never reported ready: %s' % (case, self.proc.stderr.read()))
        self.controls = ready['controls']
        self.others = before
        # Ready comes after the first present; the server may show the frame as
        # viewable a little later.
        shown = wait_until(lambda: sorted(set(viewable_windows()) - before), 30)
        if not shown:
            self.proc.kill()
            sys.exit('%s: the frame never became viewable' % case)
        self.window = shown[0]
        self.settle()

    def settle(self):
        """Waits until the program reports a layout for the frame's current size (a
        loaded machine may map and size the frame late), then takes its geometry."""
        def laid_out():
            now = geometry(self.window)
            layout = self.lines.layout
            return layout and tuple(layout['view']) == now[2:] and now
        now = wait_until(laid_out, 30)
        if not now:
            check(False, 'the program reports a layout for the frame (%s, %s)' % (geometry(self.window), self.lines.layout))
            now = geometry(self.window)
        self.wx, self.wy, self.ww, self.wh = now

    def layout_where(self, predicate, seconds=20):
        """The latest dock layout once predicate holds for it, else None."""
        return wait_until(lambda: self.lines.layout and predicate(self.lines.layout) and self.lines.layout, seconds)

    def reader(self):
        gallery_reports.read_reports(self.proc.stdout, self.lines)

    def wait_for(self, predicate, seconds):
        return gallery_reports.wait_for(self.lines, predicate, seconds)

    def windows(self):
        return [w for w in viewable_windows() if w not in self.others]

    def tab(self, window_id):
        x, y, w, h = self.controls['tab:' + window_id]  # root pixels
        return x + w // 2, y + h // 2

    def drag(self, x0, y0, x1, y1, steps=10):
        run(['xdotool', 'mousemove', str(x0), str(y0)])
        time.sleep(0.4)
        run(['xdotool', 'mousedown', '1'])
        time.sleep(0.4)
        for i in range(1, steps + 1):
            run(['xdotool', 'mousemove', str(x0 + (x1 - x0) * i // steps), str(y0 + (y1 - y0) * i // steps)])
            time.sleep(0.1)
        time.sleep(0.4)
        run(['xdotool', 'mouseup', '1'])
        time.sleep(0.8)

    def saved(self):
        """SIGTERM saves the workspace; its records."""
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        with open(self.file) as f:
            return json.load(f)


def stack_ids(frame):
    return [[w['id'] for w in stack['windows']] for column in frame['columns'] for row in column['rows']
            for stack in row['stacks']]


with open(os.path.join(SOURCE, 'data', 'workspace', 'Classic.json')) as f:
    CLASSIC = f.read()
classic = json.loads(CLASSIC)

if BIG:
    # A floating frame stored 4000 points wide, as a larger screen left it.
    layout = json.loads(CLASSIC)
    layout['frames'] = [{'x': 100, 'y': 100, 'width': 4000, 'height': 300, 'visible': True, 'columns': [
        {'x': 0, 'y': 0, 'width': 4000, 'height': 300, 'visible': True, 'collapsed': False, 'expandW': 0, 'rows': [
            {'x': 0, 'y': 0, 'width': 4000, 'height': 300, 'visible': True, 'collapsed': False, 'expandH': 0,
             'stacks': [{'x': 0, 'y': 0, 'width': 4000, 'height': 300, 'visible': True, 'collapsedH': False,
                         'collapsedV': False, 'expandH': 0, 'auto': False, 'active': 'history',
                         'windows': [{'id': 'history', 'visible': True, 'aux': []}]}]}]}]}]
    s = Scene('big', json.dumps(layout, indent='\t'))
    frames = wait_until(lambda: len(s.windows()) == 2 and s.windows(), 20)
    check(frames, 'the floating frame opens (%s)' % s.windows())
    if frames:
        floating = [w for w in frames if w != s.window][0]
        fx, fy, fw, fh = geometry(floating)
        check(fw < 3840, 'the frame is narrower than the screen (%d)' % fw)
        # Frame places are bottom-left corners, y up: the two frames share that corner.
        check((fx, fy + fh) == (s.wx, s.wy + s.wh),
              'the frame opens at the main frame (%d, %d vs %d, %d)' % (fx, fy + fh, s.wx, s.wy + s.wh))
    s.saved()
    sys.exit(1 if failures else 0)

# ---- tear-off ----
s = Scene('tearoff', CLASSIC)
check('tab:rendersettings' in s.controls, 'the tabs are named by window id: %s' % sorted(s.controls))
check(len(s.windows()) == 1, 'one window before the drag (%s)' % s.windows())
x, y = s.tab('rendersettings')
s.drag(x, y, x, y + 40)
check(wait_until(lambda: len(s.windows()) == 2, 30), 'the drag makes one new window (%s)' % s.windows())
saved = s.saved()
check(len(saved['frames']) == 1 and ['rendersettings'] in stack_ids(saved['frames'][0]),
      'the saved "frames" holds the window: %s' % saved['frames'])
check(all('rendersettings' not in stack for stack in stack_ids(saved['editor'])),
      'its old stack no longer has it: %s' % stack_ids(saved['editor']))

# ---- a floating frame re-docked at the main frame's left edge ----
s = Scene('redock', CLASSIC)
x, y = s.tab('rendersettings')
s.drag(x, y, x, y + 40)
torn = wait_until(lambda: len(s.windows()) == 2 and [w for w in s.windows() if w != s.window], 30)
check(torn, 'the tear-off makes the floating frame (%s)' % s.windows())
if torn:
    fx, fy, fw, fh = geometry(torn[0])
    # The frame's title strip lies under its 3-pixel border; the pointer ends just
    # inside the main frame's left border, halfway down.
    s.drag(fx + fw // 2, fy + 10, s.wx + 5, s.wy + s.wh // 2, steps=20)
    check(wait_until(lambda: len(s.windows()) == 1, 30), 'the floating frame closes on the drop (%s)' % s.windows())
saved = s.saved()
columns = saved['editor']['columns']
check(not saved['frames'], 'no floating frame is saved: %s' % saved['frames'])
# Records are saved in the order the columns joined the dock; their "x" gives the
# order on screen.
placed = sorted((c['x'], [[w['id'] for w in st['windows']] for row in c['rows'] for st in row['stacks']])
                for c in columns if c['visible'])
check(len(columns) == len(classic['editor']['columns']) + 1 and placed and placed[0] == (0, [['rendersettings']]),
      'the window is a new first column: %s' % placed)

# ---- a narrow window collapses a side column ----
s = Scene('narrow', CLASSIC)
run(['xdotool', 'windowsize', s.window, '500', str(s.wh)])
check(wait_until(lambda: geometry(s.window)[2] == 500, 30), 'the window is 500 px wide (%s)' % (geometry(s.window),))
check(s.layout_where(lambda layout: layout['view'][0] == 500), 'the program lays the dock out for 500 px (%s)' % s.lines.layout)
saved = s.saved()
before = {c['x']: c['width'] for c in classic['editor']['columns']}
collapsed = [c for c in saved['editor']['columns'] if c['collapsed']]
check(collapsed and all(c['width'] == 12 for c in collapsed), 'a column collapsed to 12: %s' %
      [(c['x'], c['width'], c['collapsed'], c['expandW']) for c in saved['editor']['columns']])
check(collapsed and all(c['expandW'] in (before[0], before[max(before)]) for c in collapsed),
      'its "expandW" is its old width: %s vs %s' % ([c['expandW'] for c in collapsed], before))

# ---- a separator drag ----
s = Scene('separator', CLASSIC)
# The first separator and the left column as the program has laid them out.
layout = s.lines.layout
left = layout['columns'][0][1]
check(left == classic['editor']['columns'][0]['width'], 'the left column keeps its stored width (%s)' % layout)
sx = s.wx + layout['separators'][0] + 1
sy = s.wy + s.wh // 2
s.drag(sx, sy, sx + 50, sy)
check(s.layout_where(lambda layout: layout['columns'][0][1] == left + 50), 'the program lays the dock out with the left column 50 wider (%s)' % s.lines.layout)
saved = s.saved()
check(saved['editor']['columns'][0]['width'] == left + 50,
      'the left column widens by 50 (%d -> %d)' % (left, saved['editor']['columns'][0]['width']))

# ---- a double click on the title bar ----
# The gallery's clock advances a tenth of a second per tick and a double click counts
# within 0.33 s: two clicks that fall into one slow tick read as one, so a double click
# that changed nothing is tried again. "Nothing" is what the program reports: a loaded
# machine may take seconds to act on the clicks, and a second try that came before the
# first took effect would undo it.
def double_click_until(s, x, y, predicate):
    for delay in ('80', '150', '220', '60', '400', '700'):
        run(['xdotool', 'mousemove', str(x), str(y)])
        time.sleep(0.4)
        run(['xdotool', 'click', '--repeat', '2', '--delay', delay, '1'])
        if s.layout_where(lambda layout: predicate(tuple(layout['view'])), 12) and wait_until(
                lambda: predicate(geometry(s.window)[2:]), 20):
            return True
    return False


s = Scene('maximise', CLASSIC)
screen = run(['xwininfo', '-root']).stdout
sw = int(re.search(r'Width:\s+(\d+)', screen).group(1))
check(double_click_until(s, s.wx + s.ww // 2, s.wy + 10, lambda size: size[0] == sw),
      'a double click maximises (%s, %s)' % (geometry(s.window), s.lines.layout))
x0, y0, _, _ = geometry(s.window)
# The size and the place may reach the X server in separate requests.
check(double_click_until(s, x0 + 400, y0 + 10, lambda size: size == (s.ww, s.wh)) and
      wait_until(lambda: geometry(s.window) == (s.wx, s.wy, s.ww, s.wh), 20),
      'a second double click restores (%s vs %s)' % (geometry(s.window), (s.wx, s.wy, s.ww, s.wh)))
s.saved()

sys.exit(1 if failures else 0)
