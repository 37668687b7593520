#!/usr/bin/python3
"""End-to-end test of 3D viewport navigation inside a virtual X server:
viewport_e2e_test.py PROGRAM

- a 10-pixel Alt + left drag yaws the camera by -0.4 * 10 * (10 / 11)^2 = -3.306 degrees;
- Alt + Super + left drags nothing (the tool's, not navigation);
- in the "Top" view (--top) an Alt + left drag does not rotate;
- a Shift + right drag of 10 pixels turns the sky by 5 degrees;
- with a tool that takes presses (--tool), a left drag reaches the tool as one press,
  drags and one release, also while Alt is held during the drag (otherwise a rotate),
  and pointer moves reach it too;
- the viewport renders through the tick's viewport pass and presents in the GUI draw.
The program reports its viewport and camera angles whenever they change; the test waits
for those reports rather than for time, since the software renderer may tick slowly. Keys
are pressed only once the window reports it has the keyboard: a window given it later
reads the keys held by then as pressed before the queued pointer events (a press made
before Alt would read as Alt + press)."""

import queue
import subprocess
import sys
import time

import e2e_app

PROGRAM = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAIL: ' + what, flush=True)


def xdo(*args):
    subprocess.run(['xdotool'] + [str(a) for a in args], check=True, timeout=30)


class App(e2e_app.App):
    def __init__(self, *flags):
        super().__init__(PROGRAM, *flags)

    def settle(self, seconds=2.0):
        """The latest report after reports stop changing for a while."""
        end = time.time() + seconds
        while time.time() < end:
            try:
                self.last = self.lines.get(timeout=0.25)
                end = time.time() + seconds
            except queue.Empty:
                pass
        return self.last

    def has_keyboard(self):
        check(self.wait(lambda r: r.get('key') == 1) is not None, 'the window never got the keyboard')

    def window(self):
        return self.window_id(30)

    def drag(self, modifiers, dx, button=1):
        win = self.window()
        first = self.wait(lambda r: 'viewport' in r)
        x, y, w, h = first['viewport']
        xdo('mousemove', '--window', win, x + w // 2, y + h // 2)
        self.settle(1.0)
        self.has_keyboard()
        for key in modifiers:
            xdo('keydown', key)
        xdo('mousedown', button)
        self.settle(0.5)
        xdo('mousemove_relative', '--', dx, 0)
        after = self.settle(1.5)
        xdo('mouseup', button)
        for key in reversed(modifiers):
            xdo('keyup', key)
        return first, self.settle(1.0)


def case(flags, modifiers, expected, what):
    app = App(*flags)
    try:
        check(app.wait(lambda r: r.get('rendered') == 1) is not None, what + ': the viewport never rendered')
        before = app.wait(lambda r: 'yaw' in r)
        if before is None:
            check(False, what + ': no report from the program')
            return
        before, after = app.drag(modifiers, 10)
        change = after['yaw'] - before['yaw']
        print('%s: yaw %.4f -> %.4f' % (what, before['yaw'], after['yaw']), flush=True)
        check(abs(change - expected) <= 0.01, '%s: yaw changed by %.4f, expected %.4f' % (what, change, expected))
    finally:
        app.stop()


def sky_case():
    app = App()
    try:
        check(app.wait(lambda r: r.get('rendered') == 1) is not None, 'sky: the viewport never rendered')
        before, after = app.drag(['shift'], 10, button=3)
        print('Shift + right drag: sky %.4f -> %.4f, yaw %.4f -> %.4f'
              % (before['sky'], after['sky'], before['yaw'], after['yaw']), flush=True)
        check(abs(after['sky'] - before['sky'] - 5.0) <= 0.01, 'Shift + right drag: the sky turned by %.4f, expected 5'
              % (after['sky'] - before['sky']))
        check(abs(after['yaw'] - before['yaw']) <= 1e-4, 'Shift + right drag: the camera turned')
    finally:
        app.stop()


def tool_case():
    app = App('--tool')
    try:
        check(app.wait(lambda r: r.get('rendered') == 1) is not None, 'tool: the viewport never rendered')
        # A plain left press goes to the tool, which then owns the drag even with Alt
        # held (otherwise a rotate).
        win = app.window()
        before = app.wait(lambda r: 'viewport' in r)
        x, y, w, h = before['viewport']
        xdo('mousemove', '--window', win, x + w // 2, y + h // 2)
        app.settle(1.0)
        app.has_keyboard()
        xdo('mousedown', 1)
        app.wait(lambda r: r['tool'][0] == 1)
        xdo('keydown', 'alt')
        xdo('mousemove_relative', '--', 10, 0)
        app.settle(1.5)
        xdo('keyup', 'alt')
        xdo('mouseup', 1)
        after = app.settle(1.0)
        downs, drags, ups, button, moved = after['tool']
        print('tool with a left drag, Alt held while dragging: %s, yaw %.4f -> %.4f'
              % (after['tool'], before['yaw'], after['yaw']), flush=True)
        check(downs == 1 and ups == 1 and button == 1, 'tool: expected one left press and one release, got %s'
              % after['tool'])
        check(drags >= 1, 'tool: the drag did not reach the tool')
        check(moved == 1, 'tool: no pointer move reached the tool')
        check(abs(after['yaw'] - before['yaw']) <= 1e-4, 'tool: the camera turned while the tool held the press')
    finally:
        app.stop()


case([], ['alt'], -0.4 * 10 * (10 / 11) ** 2, 'Alt + left drag')
case([], ['alt', 'super'], 0.0, 'Alt + Super + left drag')
case(['--top'], ['alt'], 0.0, 'Alt + left drag in the Top view')
sky_case()
tool_case()
sys.exit(1 if failures else 0)
