#!/usr/bin/python3
"""Random operations in the layer window, inside a virtual X server:
layers_random_e2e_test.py PROGRAM SHOT.png

A texture project with the fill layers "Red" and "Green" in a layer window over the
editor's scene. A seeded sequence of steps, each one a user's: a click on a row's eye, a
click on a row's name, a Ctrl-click on another row's name (adding it to the selection),
a click on a row's content icon (a group's opens or closes), a drag of a row onto
another row's upper, middle or lower part, an item of a row's menu that changes the tree
(Duplicate, Delete, Group Selected, Ungroup, Add Group, when the menu offers it), the
add bar's fill and group buttons, the trash button (while a layer is selected and more
than two are left) and Ctrl+Z. After every step, once the program has ticked a few
times without a change:
- the window's rows are the rows the project's tree gives (in order);
- the project's check of its tree passes;
- each step the history took back leaves the scene's bytes as they were when that
  state was made;
and no error is logged. LANTRIX_RANDOM_SEED and LANTRIX_RANDOM_STEPS change the seed
(5501) and the number of steps (40); the seed and each step are printed, so a failing
sequence can be run again. A screenshot of the last step is kept as SHOT."""

import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'e2e'))
from reported_program import App, check, failures, finish, xdotool  # noqa: E402

PROGRAM, SHOT = sys.argv[1], sys.argv[2]
SEED = int(os.environ.get('LANTRIX_RANDOM_SEED', '5501'))
STEPS = int(os.environ.get('LANTRIX_RANDOM_STEPS', '40'))
QUIET_TICKS = 6
# Row menu items that change the tree: +1 adds layers, -1 takes them away.
MENU_ITEMS = {'Duplicate': 1, 'Delete': -1, 'Group Selected': 1, 'Ungroup': -1, 'Add Group': 1}


class Run:
    """The program's reports, with the scene's bytes recorded per undo state."""

    def __init__(self, app):
        self.app = app
        self.recorded = {}   # undo index -> the scene's hash when that state was made
        self.index = None
        self.restores = 0    # steps back checked against what was recorded
        self.last_change_tick = 0

    def pump(self, timeout=0.2):
        before = dict(self.app.values)
        self.app.pump(timeout)
        values = self.app.values
        for name in values:
            if name != 'tick' and values.get(name) != before.get(name):
                self.last_change_tick = self.tick()
        undo = values.get('undo')
        if undo and undo != before.get('undo'):
            count, index, label, scene = undo
            if self.index is None or index > self.index:
                self.recorded[index] = scene
            elif index < self.index:
                self.restores += 1
                check(self.recorded.get(index) == scene,
                      'the step back to state %d (%s) restores its scene bytes: %s, recorded %s' %
                      (index, label, scene, self.recorded.get(index)))
            self.index = index

    def tick(self):
        return self.app.values.get('tick', 0)

    def wait(self, what, test, seconds=60):
        end = time.time() + seconds
        while time.time() < end and self.app.proc.poll() is None:
            if test():
                return True
            self.pump()
        return check(test(), what)

    def settle(self, seconds=60):
        """Waits until the program ticked QUIET_TICKS times without a change."""
        return self.wait('the program settles', lambda: self.tick() - self.last_change_tick >= QUIET_TICKS, seconds)

    def steps(self, count=3):
        for _ in range(count):
            self.pump(0.05)


def click(run, name, button='1'):
    x, y = run.app.centre(name)
    xdotool('mousemove', x, y)
    run.steps()
    xdotool('mousedown', button)
    run.steps()
    xdotool('mouseup', button)


def drag(run, source, target, fraction, refused=False):
    """Drags the source row onto the target row's part at `fraction` from its top; with
    `refused` the target takes no drop, so no target is awaited."""
    app = run.app
    x0, y0, w0, h0 = app.controls['row:' + source]
    rx, ry = x0 + w0 - 12, y0 + h0 // 2
    gx, gy = app.centre('row:' + target, fraction)
    xdotool('mousemove', rx, ry, 'mousedown', '1')
    run.steps()
    for i in range(1, 11):
        xdotool('mousemove', rx, ry + (gy - ry) * i // 10)
        run.pump(0.05)
    # A drag's target follows moves: the pointer keeps nudging until it shows. Under an
    # open group's lowest row the strip of the group's end takes the drop there.
    over = lambda: app.values.get('target') == 'row:' + target or app.values.get('target', '').startswith('chin:')
    end = time.time() + (2 if refused else 60)
    nudge = 1
    while not over() and time.time() < end:
        xdotool('mousemove', rx + nudge, gy)
        nudge = -nudge
        run.pump(0.2)
    reached = refused or check(over(), 'the drag of %s reaches %s (over %r)' % (source, target,
                                                                              app.values.get('target')))
    xdotool('mouseup', '1')
    run.wait('the drag ends', lambda: app.values.get('target') == '')
    return reached


def rows(run):
    return list(run.app.values.get('rows', []))


def parse_tree(text):
    """The reported tree as a list of (name, parent index or None, is_group, children);
    "a,b(c,d),-e" holds a group b of two. Names may repeat (a duplicated group's
    children keep theirs)."""
    layers, stack, name = [], [], ''
    for ch in (text or '') + ',':
        if ch in ',()':
            if name:
                layers.append([name.lstrip('-'), stack[-1] if stack else None, ch == '(', 0])
                if stack:
                    layers[stack[-1]][3] += 1
            if ch == '(':
                stack.append(len(layers) - 1)
            elif ch == ')' and stack:
                stack.pop()
            name = ''
        else:
            name += ch
    return layers


def layer_count(run):
    return len(parse_tree(run.app.values.get('tree')))


def is_group_with_children(tree, name):
    """Whether every layer of that name is a group with children (names may repeat)."""
    found = [entry for entry in parse_tree(tree) if entry[0] == name]
    return bool(found) and all(entry[2] and entry[3] > 0 for entry in found)


def inside(tree, name, ancestor):
    """Whether a layer of that name lies in (or is) a layer named `ancestor`."""
    layers = parse_tree(tree)
    for entry in layers:
        if entry[0] != name:
            continue
        at = entry
        while at is not None:
            if at[0] == ancestor:
                return True
            at = layers[at[1]] if at[1] is not None else None
    return False


def main():
    rng = random.Random(SEED)
    print('seed %d, %d steps' % (SEED, STEPS), flush=True)
    app = App([PROGRAM])
    run = Run(app)
    try:
        if not run.wait('the window reports its rows',
                        lambda: 'row:Red' in app.controls and 'row:Green' in app.controls and 'undo' in app.values):
            return
        # Without a window manager the window gets the keyboard only when asked.
        if app.values.get('active') is not True:
            ids = subprocess.run(['xdotool', 'search', '--sync', '--pid', str(app.proc.pid)], capture_output=True,
                                 text=True, timeout=60).stdout.split()
            for window in ids:
                subprocess.run(['xdotool', 'windowfocus', window], capture_output=True, timeout=30)
            run.wait('the window has the keyboard', lambda: app.values.get('active') is True)
        run.settle()
        # The made scene is the history's first state of the run: no step goes back past it.
        first = app.values.get('undo', [0, 0, '', ''])[1]
        kinds = ['eye', 'eye', 'name', 'ctrl', 'content', 'drag', 'drag', 'drag', 'menu', 'menu', 'fill', 'group',
                 'trash', 'undo', 'undo']
        for step in range(STEPS):
            names = rows(run)
            kind = rng.choice(kinds)
            undo = app.values.get('undo', [0, 0, '', ''])
            if kind == 'menu' and len(names) <= 2:
                kind = 'fill'
            if kind == 'trash' and (len(names) <= 2 or not app.values.get('selected')):
                kind = 'fill'
            if kind == 'undo' and undo[1] <= first:
                kind = 'eye'
            # A duplicated group's children keep their names: a drag takes rows whose names
            # are their own, so its rectangles and its expectation name one layer.
            single = [n for n in names if names.count(n) == 1]
            if kind == 'drag' and len(single) < 2:
                kind = 'group'
            if kind == 'ctrl' and len(names) < 2:
                kind = 'group'
            contents = [n for n in names if 'content:' + n in app.controls]
            if kind == 'content' and not contents:
                kind = 'name'
            # Everything deleted: only adding or going back is left.
            if not names and kind not in ('fill', 'group', 'undo'):
                kind = 'fill'
            tree = app.values.get('tree')
            if kind == 'eye':
                name = rng.choice(names)
                print('step %d: the eye of %s' % (step, name), flush=True)
                click(run, 'eye:' + name)
                run.wait('the eye of %s changes the tree' % name, lambda: app.values.get('tree') != tree)
            elif kind == 'name':
                name = rng.choice(names)
                print('step %d: a click on %s' % (step, name), flush=True)
                click(run, 'name:' + name)
                run.wait('a click selects %s' % name, lambda: app.values.get('selected') == [name])
            elif kind == 'ctrl':
                chosen = list(app.values.get('selected', []))
                others = [n for n in names if n not in chosen]
                if not chosen or not others:
                    name = rng.choice(names)
                    print('step %d: a click on %s' % (step, name), flush=True)
                    click(run, 'name:' + name)
                    run.wait('a click selects %s' % name, lambda: app.values.get('selected') == [name])
                else:
                    name = rng.choice(others)
                    print('step %d: a Ctrl-click on %s beside %s' % (step, name, chosen), flush=True)
                    # The click goes out once the program holds the key, which is let go
                    # once the click has done its work.
                    xdotool('keydown', 'ctrl')
                    run.wait('Ctrl is held', lambda: 'Ctrl' in app.values.get('modifiers', []))
                    click(run, 'name:' + name)
                    run.wait('a Ctrl-click adds %s to the selection' % name,
                             lambda: sorted(app.values.get('selected', [])) == sorted(chosen + [name]))
                    xdotool('keyup', 'ctrl')
                    run.wait('Ctrl is let go', lambda: 'Ctrl' not in app.values.get('modifiers', []))
            elif kind == 'content':
                name = rng.choice(contents)
                before = rows(run)
                # A group with children opens or closes; another layer, or an empty group,
                # is selected.
                group = is_group_with_children(tree, name)
                print('step %d: the content icon of %s%s' % (step, name, ' (a group)' if group else ''), flush=True)
                click(run, 'content:' + name)
                if group:
                    run.wait('the content icon of the group %s opens or closes it' % name, lambda: rows(run) != before)
                else:
                    run.wait('the content icon of %s selects it' % name, lambda: app.values.get('selected') == [name])
            elif kind == 'drag':
                source, target = rng.sample(single, 2)
                fraction = rng.choice([0.15, 0.5, 0.85])
                # A group takes no drop of itself onto its own layers: the drag finds no
                # target there and the tree stays as it was.
                refused = inside(tree, target, source)
                print('step %d: %s dragged onto %s at %.2f%s' % (step, source, target, fraction,
                                                                 ' (inside it)' if refused else ''), flush=True)
                drag(run, source, target, fraction, refused)
                if refused:
                    run.settle()
                    check(app.values.get('tree') == tree, 'a group dropped onto its own layer stays where it was')
            elif kind == 'menu':
                name = rng.choice(names)
                print('step %d: the menu of %s' % (step, name), flush=True)
                click(run, 'name:' + name, '3')
                if not run.wait('the menu of %s opens' % name,
                                lambda: any(k.startswith('item:') for k in app.controls)):
                    break
                offered = sorted(k[5:] for k in app.controls if k.startswith('item:') and k[5:] in MENU_ITEMS)
                if not offered:
                    print('  the menu offers none of %s: closed' % sorted(MENU_ITEMS), flush=True)
                    xdotool('key', 'Escape')
                    run.wait('the menu closes', lambda: not any(k.startswith('item:') for k in app.controls))
                else:
                    item = rng.choice(offered)
                    count = layer_count(run)
                    print('  picks "%s"' % item, flush=True)
                    click(run, 'item:' + item)
                    run.wait('the menu closes', lambda: not any(k.startswith('item:') for k in app.controls))
                    # Delete and Ungroup take layers away, the others add (a duplicated group
                    # brings its children).
                    run.wait('"%s" changes the layers\' count' % item,
                             lambda: layer_count(run) > count if MENU_ITEMS[item] > 0 else layer_count(run) < count)
            elif kind in ('fill', 'group'):
                button = 'layers_window_add_fill_layer' if kind == 'fill' else 'layers_window_add_group'
                print('step %d: the add bar\'s %s button' % (step, kind), flush=True)
                count = layer_count(run)
                click(run, button)
                # Into a closed group the new layer has no row: the tree is what grows.
                run.wait('the %s button adds a layer' % kind, lambda: layer_count(run) == count + 1)
            elif kind == 'trash':
                print('step %d: the trash button over %s' % (step, app.values.get('selected')), flush=True)
                count = layer_count(run)
                click(run, 'layers_window_trash')
                run.wait('the trash button takes layers away', lambda: layer_count(run) < count)
            else:
                print('step %d: Ctrl+Z from state %d (%s)' % (step, undo[1], undo[2]), flush=True)
                xdotool('key', 'ctrl+z')
                run.wait('Ctrl+Z takes a step back', lambda: app.values.get('undo', undo)[1] < undo[1])
            run.settle()
            print('  rows %s, tree %s' % (rows(run), app.values.get('tree')), flush=True)
            check(app.values.get('collected') is True, 'step %d: the rows are the tree\'s rows' % step)
            check(app.values.get('integrity') is True, 'step %d: the project\'s tree checks out' % step)
            if failures:
                break
        check(run.restores > 0, 'at least one step back was checked against its scene bytes')
        wx, wy, ww, wh = app.controls['window']
        subprocess.run(['/usr/bin/import', '-window', 'root', '-crop', '%dx%d+%d+%d' % (ww, wh, wx, wy), SHOT],
                       check=False)
        check(not app.errors, 'no error logged: ' + '; '.join(app.errors[:3]))
    finally:
        app.stop()
    finish()


if __name__ == '__main__':
    main()
