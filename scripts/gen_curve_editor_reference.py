#!/usr/bin/python3
"""Writes the reference values of the curve editor's drawn curves: for each case the
handles (x increasing, spanning 0..1) and the natural cubic spline through them (scipy's
CubicSpline with natural end conditions) at t = i / 128 for i = 1..128, the points the
control draws its 128 segments to. Usage: gen_curve_editor_reference.py OUTPUT
"""
import os
import sys

import numpy as np
from scipy.interpolate import CubicSpline

CASES = [
    [(0.0, 0.0), (1.0, 1.0)],
    [(0.0, 0.1), (0.5, 0.8), (1.0, 0.3)],
    [(0.0, 0.2), (0.3, 0.6), (0.7, 0.4), (1.0, 0.8)],
    [(0.0, 0.5), (0.1, 0.55), (0.45, 0.3), (0.6, 0.62), (0.9, 0.4), (1.0, 0.5)],
]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write('usage: gen_curve_editor_reference.py OUTPUT\n')
        return 1
    lines = []
    for handles in CASES:
        xs = np.array([h[0] for h in handles], dtype=np.float64)
        ys = np.array([h[1] for h in handles], dtype=np.float64)
        curve = CubicSpline(xs, ys, bc_type='natural')
        values = curve(np.arange(1, 129) / 128.0)
        lines.append('case %d %s' % (len(handles), ' '.join('%.9g %.9g' % h for h in handles)))
        lines.append(' '.join('%.9g' % v for v in values))
    tmp = argv[1] + '.part'
    with open(tmp, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    os.replace(tmp, argv[1])
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
