#!/usr/bin/env python3
"""The sheen albedo table: layout, and entries re-derived by adaptive quadrature over light
directions with the sheen lobe written out again here."""

import math
import os

import numpy as np
from scipy import integrate

from lutcheck import Failures, data_path, lutfile

P0 = (25.3245, 3.32435, 0.16801, -1.27393, -4.85967)
P1 = (21.5473, 3.82987, 0.19823, -1.97760, -4.32054)


def albedo(mu, r):
    t = (1 - r) ** 2
    a, b, c, d, e = [p1 * (1 - t) + p0 * t for p0, p1 in zip(P0, P1)]

    def ll(x):
        return a / (1 + b * x ** c) + d * x + e

    def lam(x):
        return math.exp(ll(x)) if x < 0.5 else math.exp(2 * ll(0.5) - ll(1 - x))
    v = (math.sqrt(1 - mu * mu), 0.0, mu)

    def f(theta, phi):
        l = (math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), math.cos(theta))
        h = [v[k] + l[k] for k in range(3)]
        n = math.sqrt(sum(x * x for x in h))
        ch = h[2] / n
        dd = (2 + 1 / r) * (1 - ch * ch) ** (0.5 / r) / (2 * math.pi)
        g = 1 / (1 + lam(mu) + lam(l[2]))
        return dd * g / (4 * mu) * math.sin(theta)
    return 2 * integrate.nquad(f, [(0, math.pi / 2), (0, math.pi)], opts={'limit': 100, 'epsrel': 1e-6})[0]


def main():
    fails = Failures()
    path = data_path('sheenalbedo.dds')
    fails.check(os.path.getsize(path) == 128 + 32 * 32 * 4, 'size %d' % os.path.getsize(path))
    fmt, t = lutfile.read_dds(path)
    fails.check(fmt == 'R32F' and t.shape == (32, 32, 1), 'layout %s %s' % (fmt, t.shape))
    t = t[..., 0]
    fails.check(np.all(np.isfinite(t)) and t.min() >= 0 and t.max() <= 1, 'values outside [0, 1]')
    for i, j in ((31, 31), (8, 5), (20, 16), (3, 25), (16, 2)):
        want = albedo((i + 0.5) / 32, (j + 0.5) / 32)
        got = float(t[j, i])
        fails.check(abs(got - want) <= 0.01 * want + 1e-6, 'sheen[%d,%d] = %.6f, quadrature %.6f' % (i, j, got, want))
    fails.finish()


if __name__ == '__main__':
    main()
