#!/usr/bin/python3
"""End-to-end test of the sky light editor inside a virtual X server:
sky_light_editor_e2e_test.py PROGRAM [FLAGS...]   (FLAGS go to the program: "--panel")

- a left click at the editor's centre adds "Sky Light 1" facing yaw -270 and pitch 0
  (u = v = 0.5), coloured by the sky there, under the undo step "Add Sky Light";
- pressing that light and dragging it far outside the window, past each side, keeps it
  on the panorama's edge (a pole above and below, the seam left and right): clamped, not
  wrapped; above, it comes from the zenith and takes the sky's blue, below, from the
  nadir and the ground's brown (the default sky's); the release names the step
  "Move Sky Light";
- a right click where the editor shows the light removes it ("Remove Sky Light");
  presses a few pixels off a light's centre pick it.
The program reports its state whenever it changes, the pointer as its frame saw it
included, and logs no error from its start to its end. Every step waits until the
program has seen it before the next, and each wait ends as soon as the expected report
arrives (the software renderer may tick slowly)."""

import json
import queue
import signal
import subprocess
import sys
import threading
import time

PROGRAM, FLAGS = sys.argv[1], sys.argv[2:]
TOLERANCE = 0.01  # degrees; the centre pixel maps exactly, the rest is float rounding
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)
    return condition


def xdo(*args):
    out = subprocess.run(['xdotool'] + [str(a) for a in args], capture_output=True, text=True, timeout=30)
    if out.returncode != 0:
        raise RuntimeError('xdotool %s: %s' % (' '.join(str(a) for a in args), out.stderr.strip()))
    return out.stdout


def same_angle(a, b):
    """Whether two angles name one direction, to TOLERANCE."""
    d = (a - b) % 360.0
    return min(d, 360.0 - d) <= TOLERANCE


class App:
    def __init__(self):
        self.proc = subprocess.Popen([PROGRAM] + FLAGS, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.reports = queue.Queue()
        self.output = []  # every line of both streams, for the failure message
        self.logged = []  # lines of standard output that are not reports: logged errors
        self.state = None
        threading.Thread(target=self._read, args=(self.proc.stdout, True), daemon=True).start()
        threading.Thread(target=self._read, args=(self.proc.stderr, False), daemon=True).start()

    def _read(self, stream, reports):
        for line in stream:
            line = line.rstrip('\n')
            self.output.append(line)
            if not reports:
                continue
            try:
                self.reports.put(json.loads(line))
            except ValueError:
                self.logged.append(line)
        if reports:
            self.reports.put(None)  # the program ended

    def next_report(self, end):
        while time.time() < end:
            try:
                report = self.reports.get(timeout=max(0.0, min(1.0, end - time.time())))
            except queue.Empty:
                continue
            if report is None:
                raise RuntimeError('the program ended (status %s)' % self.proc.wait())
            return report
        return None

    def ready(self, seconds=120):
        """The editor's rectangle once the first frame is presented; everything the
        program printed before it has been read."""
        end = time.time() + seconds
        while True:
            report = self.next_report(end)
            if report is None:
                raise RuntimeError('no "ready" within %d s' % seconds)
            if report.get('ready'):
                return report['editor']

    def wait(self, predicate, what, seconds=30):
        """The first state for which predicate holds: the current one or the next to
        arrive. None (a failure) when none does within seconds."""
        end = time.time() + seconds
        while True:
            if self.state is not None and predicate(self.state):
                return self.state
            report = self.next_report(end)
            if report is None:
                check(False, '%s; last state: %s' % (what, json.dumps(self.state)))
                return None
            if 'lights' in report:
                self.state = report

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None


class Pointer:
    """The pointer in window pixels; each move waits until the program has seen it."""

    def __init__(self, app, window):
        self.app = app
        geometry = {}
        for line in xdo('getwindowgeometry', '--shell', window).splitlines():
            key, _, value = line.partition('=')
            geometry[key] = value
        self.wx, self.wy = int(geometry['X']), int(geometry['Y'])
        self.width, self.height = int(geometry['WIDTH']), int(geometry['HEIGHT'])
        screen = xdo('getdisplaygeometry').split()
        self.screen = int(screen[0]), int(screen[1])

    def move(self, x, y):
        xdo('mousemove', '--sync', self.wx + x, self.wy + y)
        return self.app.wait(lambda s: s['mouse'] == [x, y], 'the program sees the pointer at %d, %d' % (x, y))

    def move_screen(self, sx, sy):
        return self.move(sx - self.wx, sy - self.wy)


def lights(state):
    return state['lights'] if state else []


def one_light(state, name='Sky Light 1'):
    return len(lights(state)) == 1 and lights(state)[0]['name'] == name


def on_panorama(light):
    return 0.0 <= light['u'] <= 1.0 and 0.0 <= light['v'] <= 1.0


def main():
    app = App()
    try:
        x0, y0, w, h = app.ready()
        windows = xdo('search', '--sync', '--pid', app.proc.pid).split()
        if not check(windows, 'the program has a window'):
            return
        pointer = Pointer(app, windows[-1])
        start = app.wait(lambda s: True, 'a first state report')
        if not start:
            return
        check(lights(start) == [], 'the default sky starts without sky lights: %s' % lights(start))

        # ---- a click at the centre adds "Sky Light 1" at yaw -270, pitch 0 ----
        # The pixel nearest the centre; where the layout puts the centre on a whole pixel
        # (both of the program's layouts do) it is the centre, u = v = 0.5.
        cx, cy = int(round(x0 + w / 2)), int(round(y0 + h / 2))
        eu, ev = (cx - x0) / w, (cy - y0) / h
        pointer.move(cx, cy)
        xdo('mousedown', 1)
        pressed = app.wait(lambda s: s['buttons'] == 1 and s['dragged'] == 'Sky Light 1',
                           'a press on empty sky adds a light and holds it')
        xdo('mouseup', 1)
        added = app.wait(lambda s: s['buttons'] == 0 and s['undo'] == 'Add Sky Light' and s['dragged'] is None,
                         'the release ends the step "Add Sky Light" and lets the light go')
        if not pressed or not added or not check(one_light(added), 'one light, "Sky Light 1": %s' % lights(added)):
            return
        light = lights(added)[0]
        print('added: %s' % json.dumps(light), flush=True)
        yaw, pitch = -(eu * 360.0 + 90.0), -(ev * 180.0 - 90.0)
        check(abs(light['yaw'] - yaw) <= TOLERANCE, 'yaw %.4f, expected %.4f' % (light['yaw'], yaw))
        check(abs(light['pitch'] - pitch) <= TOLERANCE, 'pitch %.4f, expected %.4f' % (light['pitch'], pitch))
        check(abs(light['u'] - eu) <= 1e-4 and abs(light['v'] - ev) <= 1e-4,
              'at the panorama\'s centre: u %.5f, v %.5f' % (light['u'], light['v']))
        check(abs(eu - 0.5) <= 0.5 / w and abs(ev - 0.5) <= 0.5 / h, 'the click was within half a pixel of the centre')
        # The default sky is not black at the horizon: the colour is the sky's there,
        # scaled so its largest channel is 1.
        check(abs(max(light['color']) - 1.0) <= 1e-4 and light['brightness'] > 0.0,
              'the light takes the sky\'s colour: %s, brightness %s' % (light['color'], light['brightness']))

        # ---- a drag far outside the window stays on the panorama's edge ----
        # A press a few pixels off the light's centre still picks it (within 0.4 of the
        # 16-point icon's size).
        pointer.move(cx + 3, cy - 3)
        xdo('mousedown', 1)
        app.wait(lambda s: s['buttons'] == 1 and s['dragged'] == 'Sky Light 1' and one_light(s),
                 'a press on the light picks it up without adding another')
        sw, sh = pointer.screen
        right, bottom = pointer.wx + pointer.width, pointer.wy + pointer.height
        # Unclamped, each of these far points would turn the light a different way.
        legs = [
            ('right, out of the control, then the window',
             [(int(x0 + w) - 10, cy), (int(x0 + w) + 4, cy), (sw - 2 - pointer.wx, cy)],
             lambda l: same_angle(l['yaw'], -90.0) and abs(l['pitch']) <= TOLERANCE),
            ('below and right of the window', [((sw - 2) - pointer.wx, (sh - 2) - pointer.wy)],
             lambda l: abs(l['elevation'] + 90.0) <= TOLERANCE and abs(l['v'] - 1.0) <= 1e-4),
            ('above and left of the window', [(1 - pointer.wx, 1 - pointer.wy)],
             lambda l: abs(l['elevation'] - 90.0) <= TOLERANCE and abs(l['v']) <= 1e-4),
            ('back right of the window, on the centre row', [(sw - 2 - pointer.wx, cy)],
             lambda l: same_angle(l['yaw'], -90.0) and abs(l['pitch']) <= TOLERANCE),
        ]
        check(right < sw - 2 and bottom < sh - 2 and pointer.wx > 1 and pointer.wy > 1,
              'the screen has room around the window')
        for what, points, placed in legs:
            for x, y in points:
                pointer.move(x, y)
            moved = app.wait(lambda s: one_light(s) and placed(lights(s)[0]), 'dragged %s: clamped to the edge' % what)
            if moved:
                light = lights(moved)[0]
                print('%s: %s' % (what, json.dumps(light)), flush=True)
                check(on_panorama(light), '%s: u and v within [0, 1]' % what)
                if what.startswith(('above', 'below')):
                    r, g, b = light['color']
                    sky = what.startswith('above')
                    check((b > r) if sky else (r > b),
                          '%s: the light takes the colour shown there (%s): %s' % (what, 'sky' if sky else 'ground', light['color']))
        xdo('mouseup', 1)
        released = app.wait(lambda s: s['buttons'] == 0 and s['dragged'] is None and s['undo'] == 'Move Sky Light',
                            'the release ends the step "Move Sky Light"')
        if not released or not check(one_light(released), 'still one light: %s' % lights(released)):
            return
        light = lights(released)[0]
        check(same_angle(light['yaw'], -90.0) and abs(light['pitch']) <= TOLERANCE and on_panorama(light),
              'the light stays on the seam where it was let go: %s' % json.dumps(light))

        # ---- a right click on the light removes it ----
        # Where the editor shows it, a few pixels off its centre, inside the editor.
        lx = int(round(x0 + light['u'] * w)) + (3 if light['u'] < 0.5 else -3)
        ly = int(round(y0 + light['v'] * h)) + 3
        pointer.move(lx, ly)
        xdo('click', 3)
        removed = app.wait(lambda s: lights(s) == [] and s['undo'] == 'Remove Sky Light',
                           'a right click at %d, %d removes the light under "Remove Sky Light"' % (lx, ly))
        if removed:
            print('removed: undo step "%s"' % removed['undo'], flush=True)
    except RuntimeError as error:
        check(False, str(error))
    finally:
        status = app.stop()
        check(status == 0, 'the program quits on SIGTERM with status 0 (%s)' % status)
        # It logs errors only, to standard output, from its start to its end.
        check(not app.logged, 'the program logged no errors: %s' % app.logged[:20])
        if failures:
            print('---- the program\'s output ----\n' + '\n'.join(app.output[-200:]), flush=True)


main()
sys.exit(1 if failures else 0)
