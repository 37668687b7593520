#!/usr/bin/python3
"""Times scipy on the curves bench/hair_bench.cpp evaluates: 2,000 cubic B-splines of
8 points and 2,000 cubic Bezier curves of 4 points, 44 and 22 samples each (tessellation
0.5), points with width and colour (7 values per point), one scipy object per curve as
the evaluator makes one curve object per strand."""
import time

import numpy as np
from scipy.interpolate import BPoly, BSpline

CURVES = 2000


def best_of(fn, repeats=5):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    rng = np.random.default_rng(22)
    bspline_points = rng.uniform(-1, 1, (CURVES, 8, 7))
    knots = np.arange(12, dtype=float)
    s8 = np.linspace(0.0, 1.0, 44)
    u = knots[3] + s8 * (knots[8] - knots[3])

    def bsplines():
        for pts in bspline_points:
            BSpline(knots, pts, 3)(u)

    bezier_points = rng.uniform(-1, 1, (CURVES, 4, 7))
    s4 = np.linspace(0.0, 1.0, 22)

    def beziers():
        for pts in bezier_points:
            BPoly(pts[:, None, :], [0.0, 1.0])(s4)

    for name, fn, vertices in (("BSpline", bsplines, 44), ("BPoly cubic", beziers, 22)):
        t = best_of(fn)
        print(f"scipy {name}: {t * 1000:.2f} ms for {CURVES} curves, {CURVES * vertices / t / 1e6:.2f} M vertices/s")


if __name__ == "__main__":
    main()
