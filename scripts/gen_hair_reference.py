#!/usr/bin/python3
"""Writes reference strand vertices for the hair curve evaluation tests.

Each case is a groom description (curve type, basis, tessellation, control points
with widths and colours, knots) and the vertices its strands must have, computed
independently with scipy: BPoly (Bernstein polynomials) for Bezier curves and BSpline
for B-splines. Usage: gen_hair_reference.py OUTPUT
"""
import sys

import numpy as np
from scipy.interpolate import BPoly, BSpline

LINEAR, QUADRATIC, CUBIC = 0, 1, 2
BEZIER, BSPLINE = 1, 2


def vertex_count(points, tessellation):
    # The evaluator computes in single precision; the cases use exact tessellations.
    c = np.float32(points)
    t = np.float32(tessellation)
    return int(c * (np.float32(1) - t) + c * np.float32(10) * t)


def params(v):
    return np.array([k / (v - 1) if v > 1 else 0.0 for k in range(v)])


def random_points(rng, n):
    xyz = rng.uniform(-1.0, 1.0, (n, 3))
    width = rng.uniform(0.01, 0.1, (n, 1))
    color = rng.uniform(0.0, 1.0, (n, 3))
    # Single precision, as the evaluator reads them.
    return np.hstack([xyz, width, color]).astype(np.float32).astype(np.float64)


def bezier(points, s):
    return BPoly(points[:, None, :], [0.0, 1.0])(s)


def bspline(points, knots, degree, s):
    n = len(points)
    u = knots[degree] + s * (knots[n] - knots[degree])
    return BSpline(knots, points, degree, extrapolate=False)(u)


def bezier_case(rng, name, curve_type, counts, tessellation):
    curves = []
    for c in counts:
        pts = random_points(rng, c)
        s = params(vertex_count(c, tessellation))
        curves.append((pts, [], np.hstack([bezier(pts, s), s[:, None]])))
    return (name, curve_type, BEZIER, tessellation, curves)


def bspline_case(rng, name, curve_type, shapes, tessellation):
    degree = curve_type + 1
    curves = []
    for c, clamped in shapes:
        pts = random_points(rng, c)
        m = c + degree + 1
        if clamped:
            inner = np.sort(rng.uniform(0.05, 0.95, m - 2 * (degree + 1)))
            knots = np.concatenate([np.zeros(degree + 1), inner, np.ones(degree + 1)])
        else:
            knots = np.cumsum(rng.uniform(0.2, 1.0, m))
        knots = knots.astype(np.float32).astype(np.float64)
        s = params(vertex_count(c, tessellation))
        curves.append((pts, knots, np.hstack([bspline(pts, knots, degree, s), s[:, None]])))
    return (name, curve_type, BSPLINE, tessellation, curves)


def main():
    rng = np.random.default_rng(22)
    cases = [
        # Any degree: 5, 1 and 0 (a single point stays put).
        bezier_case(rng, "bezier_degrees", QUADRATIC, [6, 2, 1, 11], 0.5),
        bezier_case(rng, "bezier_untessellated", LINEAR + 1, [3, 4], 0.0),
        bezier_case(rng, "cubic_bezier", CUBIC, [4, 4, 4], 0.5),
        bezier_case(rng, "cubic_bezier_full_tessellation", CUBIC, [4], 1.0),
        bspline_case(rng, "bspline_cubic", CUBIC, [(6, True), (6, False), (4, True), (9, False)], 0.25),
        bspline_case(rng, "bspline_quadratic", QUADRATIC, [(5, True), (3, False), (7, False)], 1.0),
    ]
    with open(sys.argv[1], "w") as out:
        for name, curve_type, basis, tessellation, curves in cases:
            out.write(f"case {name} {curve_type} {basis} {tessellation!r} {len(curves)}\n")
            for pts, knots, expected in curves:
                out.write(f"curve {len(pts)} {len(knots)} {len(expected)}\n")
                for p in pts:
                    out.write(" ".join(f"{v:.9g}" for v in p) + "\n")
                out.write(" ".join(f"{v:.9g}" for v in knots) + "\n")
                for e in expected:
                    out.write(" ".join(f"{v:.9g}" for v in e) + "\n")
        out.write("end\n")


if __name__ == "__main__":
    main()
