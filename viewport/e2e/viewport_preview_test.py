#!/usr/bin/python3
"""End-to-end test of the texture preview on the screen, inside a virtual X server:
viewport_preview_test.py PROGRAM

viewport_e2e --letter --preview shows the upright "L" over a blue backdrop with its
material's texture previewed: a texture red on its left half and green on its right,
laid over the letter's texture coordinates (u from the letter's left to its right). The
screen is captured from the X server: the letter shows red on the left (the bar and the
start of the foot) and green on the right (the rest of the foot), none of its own grey
left. The program renders on the software device, so the test captures until the
preview shows (or a deadline)."""

import sys
import time

import e2e_app

PROGRAM = sys.argv[1]
# Bounds on the waits, each failing with a message.
RENDER_DEADLINE = 100.0
PREVIEW_DEADLINE = 60.0
# The viewport's controls bar along its top edge is grey.
BAR = 40


def judge(rows):
    red, green, grey = [], [], 0
    for j, row in enumerate(rows):
        if j < BAR:
            continue
        for i, p in enumerate(row):
            if p[0] > 150 and p[1] < 80 and p[2] < 80:
                red.append(i)
            elif p[1] > 150 and p[0] < 80 and p[2] < 80:
                green.append(i)
            elif p[0] > 100 and abs(p[0] - p[1]) < 12 and abs(p[1] - p[2]) < 24:
                grey += 1
    if len(red) < 300 or len(green) < 100:
        return '%d red and %d green pixels' % (len(red), len(green))
    if max(red) > min(green) + 2:
        return 'red reaches column %d, right of green from %d: the texture is mirrored' % (max(red), min(green))
    if grey > 20:
        return '%d pixels of the letter\'s own grey are left' % grey
    return None


def main():
    app = e2e_app.App(PROGRAM, '--letter', '--preview')
    try:
        report = app.wait(lambda r: r.get('rendered'), RENDER_DEADLINE)
        if report is None:
            print('FAIL: no rendered view reported')
            return 1
        origin = app.window_origin(30)
        if origin is None:
            print('FAIL: no window')
            return 1
        vx, vy, vw, vh = report['viewport']
        problem = 'nothing captured'
        end = time.time() + PREVIEW_DEADLINE
        while time.time() < end:
            rows = e2e_app.capture(origin[0] + vx, origin[1] + vy, vw, vh)
            problem = judge(rows) if rows else 'no capture'
            if problem is None:
                break
            time.sleep(1.0)
        if problem:
            print('FAIL: %s' % problem)
            return 1
        print('PASS: the letter shows the previewed texture, red left and green right')
        return 0
    finally:
        app.stop()


if __name__ == '__main__':
    sys.exit(main())
