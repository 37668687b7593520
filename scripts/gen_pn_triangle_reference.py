#!/usr/bin/python3
"""Writes the reference points of curved point-normal triangles (Vlachos, Peters, Boyd
and Mitchell, 2001) over the unit icosahedron, in double precision with numpy: the
cubic patch of each face from its corners and unit normals, sampled at the barycentric
points (a, b, c) / 4 of a level-3 tessellation, welded into one point set per case.
Each case: "case NAME COUNT", then COUNT lines "x y z". Usage:
gen_pn_triangle_reference.py OUTPUT
"""
import os
import sys

import numpy as np

G = (1.0 + np.sqrt(5.0)) / 2.0
POSITIONS = np.array([[-1, G, 0], [1, G, 0], [-1, -G, 0], [1, -G, 0], [0, -1, G], [0, 1, G],
                      [0, -1, -G], [0, 1, -G], [G, 0, -1], [G, 0, 1], [-G, 0, -1], [-G, 0, 1]],
                     dtype=np.float64) / np.sqrt(1.0 + G * G)
FACES = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4),
         (11, 10, 2), (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8),
         (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
# Normals that are not the sphere's and not of unit length: a patch must not depend on
# their length, and the edge points of a face are then no longer symmetric.
TILT = np.array([0.3, -0.2, 0.1])
CASES = [('sphere', POSITIONS), ('tilted', 2.0 * (POSITIONS + TILT))]
LEVEL = 3


def patch_points(p, n):
    """The face's patch at every (a, b, c) / (LEVEL + 1), a + b + c = LEVEL + 1."""
    n = n / np.linalg.norm(n, axis=1, keepdims=True)
    def edge(i, j):
        w = np.dot(p[j] - p[i], n[i])
        return (2.0 * p[i] + p[j] - w * n[i]) / 3.0
    b210, b120 = edge(0, 1), edge(1, 0)
    b021, b012 = edge(1, 2), edge(2, 1)
    b102, b201 = edge(2, 0), edge(0, 2)
    e = (b210 + b120 + b021 + b012 + b102 + b201) / 6.0
    v = (p[0] + p[1] + p[2]) / 3.0
    b111 = e + (e - v) / 2.0
    m = LEVEL + 1
    out = []
    for a in range(m + 1):
        for b in range(m + 1 - a):
            u, s, w = a / m, b / m, (m - a - b) / m
            out.append(p[0] * u ** 3 + p[1] * s ** 3 + p[2] * w ** 3 +
                       3 * b210 * u * u * s + 3 * b120 * u * s * s + 3 * b021 * s * s * w +
                       3 * b012 * s * w * w + 3 * b102 * w * w * u + 3 * b201 * w * u * u +
                       6 * b111 * u * s * w)
    return out


def welded(points):
    """One point for every group closer than 1e-9 (shared edges are sampled twice)."""
    kept = []
    for q in points:
        if not any(np.max(np.abs(q - k)) < 1e-9 for k in kept):
            kept.append(q)
    return kept


def main(argv):
    if len(argv) != 2:
        sys.stderr.write('usage: gen_pn_triangle_reference.py OUTPUT\n')
        return 1
    lines = []
    for name, normals in CASES:
        points = []
        for f in FACES:
            points += patch_points(POSITIONS[list(f)], normals[list(f)])
        kept = welded(points)
        lines.append('case %s %d' % (name, len(kept)))
        lines += ['%.12g %.12g %.12g' % tuple(q) for q in kept]
    tmp = argv[1] + '.part'
    with open(tmp, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    os.replace(tmp, argv[1])
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
