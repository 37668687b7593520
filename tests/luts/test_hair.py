#!/usr/bin/env python3
"""The hair azimuthal scattering table: layout, entries re-derived by adaptive quadrature
over the fibre offset h, and energy: each lobe integrates over azimuth to its mean
attenuation."""

import math
import os

import numpy as np
from scipy import integrate

from lutcheck import Failures, data_path, lutfile

ETA = 1.55


def fresnel(c):
    s = math.sqrt(max(0.0, 1 - c * c)) / ETA
    t = math.sqrt(1 - s * s)
    rs, rp = (c - ETA * t) / (c + ETA * t), (ETA * c - t) / (ETA * c + t)
    return 0.5 * (rs * rs + rp * rp)


def atten(p, h):
    f = fresnel(math.sqrt(1 - h * h))
    return (f, (1 - f) ** 2, (1 - f) ** 2 * f, (1 - f) * f * f)[p]


def lobe(p, phi, b):
    s = math.sqrt(math.pi / 8) * (0.265 * b + 1.194 * b * b + 5.372 * b ** 22)
    cdf = lambda x: 1 / (1 + math.exp(-x / s))  # noqa: E731

    def d(x):
        x = abs(math.remainder(x, 2 * math.pi))
        return math.exp(-x / s) / (s * (1 + math.exp(-x / s)) ** 2) / (cdf(math.pi) - cdf(-math.pi))

    def g(h):
        big = 2 * p * math.asin(h / ETA) - 2 * math.asin(h) + p * math.pi
        return 0.5 * atten(p, h) * d(phi - big)
    return integrate.quad(g, -1, 1, limit=400, epsrel=1e-7, epsabs=1e-10)[0]


def main():
    fails = Failures()
    path = data_path('bcsdf', 'NpLUT.dds')
    fails.check(os.path.getsize(path) == 128 + 64 * 64 * 16, 'size %d' % os.path.getsize(path))
    fmt, t = lutfile.read_dds(path)
    fails.check(fmt == 'RGBA32F' and t.shape == (64, 64, 4), 'layout %s %s' % (fmt, t.shape))
    fails.check(np.all(np.isfinite(t)) and t.min() >= 0, 'negative or non-finite values')
    for i, j, p in ((32, 40, 0), (10, 20, 1), (50, 63, 2), (0, 30, 0), (40, 12, 1), (28, 50, 2)):
        phi, b = 2 * math.pi * (i + 0.5) / 64, 0.05 + 0.95 * (j + 0.5) / 64
        want, got = lobe(p, phi, b), float(t[j, i, p])
        fails.check(abs(got - want) <= 0.01 * want + 1e-5, 'N%d[%d,%d] = %.6f, quadrature %.6f' % (p, i, j, got, want))
    mean_a = [integrate.quad(lambda h, p=p: 0.5 * atten(p, h), -1, 1)[0] for p in range(4)]
    energy = t.sum(axis=1) * 2 * math.pi / 64
    for p in range(4):
        # Rows wide enough for 64 azimuth samples to integrate them.
        err = np.abs(energy[16:, p] / mean_a[p] - 1).max()
        fails.check(err < 0.01, 'N%d does not integrate to its attenuation (%.4f)' % (p, err))
    fails.check(np.ptp(t[..., 3]) < 1e-6, 'the residual lobe is not uniform')
    fails.finish()


if __name__ == '__main__':
    main()
