#!/usr/bin/python3
"""End-to-end test of layers copied from one program and pasted into another through the
X clipboard, inside a virtual X server: layers_clipboard_e2e_test.py PROGRAM SHOT.png

Two layer windows of the same kind (each a project with the fill layers "Red" and
"Green"), one after the other on the same display:
- in the first, a click on Green's name selects it, and the row menu's copy item puts it
  on the clipboard: other programs are offered the layers' own target;
- the second, started while the first still holds the clipboard, pastes from its row
  menu over Red: it then holds three layers, two of them "Green", and its rows follow;
  the pasted layer keeps Green's albedo and colour tag;
- a screenshot of the second window is kept as SHOT;
and neither program logs an error. Every wait ends as soon as the report it waits for
arrives."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'e2e'))
from reported_program import App, check, finish, keep_shot  # noqa: E402

PROGRAM, SHOT = sys.argv[1], sys.argv[2]
LAYERS_TARGET = 'application/qorv-lq4-Layers'


def clipboard_targets(seconds=30):
    end = time.time() + seconds
    targets = ''
    while time.time() < end:
        targets = subprocess.run(['xclip', '-o', '-selection', 'clipboard', '-t', 'TARGETS'], capture_output=True,
                                 text=True, timeout=30).stdout
        if LAYERS_TARGET in targets:
            break
        time.sleep(0.2)
    return targets


def main():
    first = App([PROGRAM])
    second = None
    try:
        if not first.wait('the first window reports its rows', lambda: 'row:Green' in first.controls):
            return
        first.click('name:Green')
        first.wait('a click on Green\'s name selects it', lambda: first.values.get('selected') == ['Green'])
        if not first.pick_from_menu('name:Green', 'copy', 'Copy Layer', 'the row menu'):
            return
        targets = clipboard_targets()
        check(LAYERS_TARGET in targets, 'the copied layers are offered to other programs: %r' % targets)

        second = App([PROGRAM])
        if not second.wait('the second window reports its rows', lambda: 'row:Red' in second.controls):
            return
        second.wait('it starts with its own two layers', lambda: second.values.get('layers') == ['Red', 'Green'])
        if not second.pick_from_menu('name:Red', 'paste', 'Paste Layer', 'the row menu'):
            return
        # The pasted layer takes a name of its own beside the second program's Green.
        second.wait('the second program pastes the first one\'s Green above Red',
                    lambda: second.values.get('layers') == ['Red', 'Green 2', 'Green'])
        second.wait('with its green albedo', lambda: 'Green 2 00ff00' in second.values.get('albedo', []))
        tag = next((t.split()[-1] for t in first.values.get('tags', []) if t.startswith('Green ')), None)
        check(tag not in (None, '0'), 'the copied Green has a colour tag: %s' % first.values.get('tags'))
        second.wait('and its colour tag', lambda: 'Green 2 %s' % tag in second.values.get('tags', []))
        second.wait('its rows follow', lambda: len(second.values.get('rows', [])) == 3)
        second.fresh_frames()
        keep_shot(second.controls['window'], SHOT)
        check(os.path.exists(SHOT), 'the screenshot was written')
        for app in (first, second):
            app.settle(5)
        check(first.values.get('layers') == ['Red', 'Green'], 'the first program keeps its layers')
        check(not first.errors and not second.errors,
              'no error logged: ' + '; '.join((first.errors + second.errors)[:3]))
    finally:
        for app in (second, first):
            if app:
                app.stop()
    finish()


if __name__ == '__main__':
    main()
