#!/usr/bin/env python3
"""Re-derives sampled entries of the GGX and Beckmann pre-convolved Fresnel volumes by
adaptive quadrature over light directions, with the lobe written out independently."""

import math
import os

import numpy as np
from scipy import integrate, special

from lutcheck import Failures, data_path, lutfile


def fresnel(c, n):
    # Unpolarised Fresnel from s and p amplitudes (Snell's law), not the closed form the generator uses.
    s = math.sqrt(max(0.0, 1.0 - c * c)) / n
    if s >= 1.0:
        return 1.0
    t = math.sqrt(1.0 - s * s)
    rs = (c - n * t) / (c + n * t)
    rp = (n * c - t) / (n * c + t)
    return 0.5 * (rs * rs + rp * rp)


def lobe(model, alpha):
    if model == 'ggx':
        def d(c):
            t2 = (1 - c * c) / (c * c)
            return 1.0 / (math.pi * alpha ** 2 * c ** 4 * (1 + t2 / alpha ** 2) ** 2)

        def lam(c):
            t2 = (1 - c * c) / (c * c)
            return (-1 + math.sqrt(1 + alpha ** 2 * t2)) / 2
    else:
        def d(c):
            t2 = (1 - c * c) / (c * c)
            return math.exp(-t2 / alpha ** 2) / (math.pi * alpha ** 2 * c ** 4)

        def lam(c):
            a = c / (alpha * math.sqrt(1 - c * c))
            return (special.erf(a) - 1) / 2 + math.exp(-a * a) / (2 * a * math.sqrt(math.pi))
    return d, lam


def albedo(model, mu, alpha, f0):
    d, lam = lobe(model, alpha)
    sf = math.sqrt(f0)
    n = (1 + sf) / (1 - sf) if f0 < 0.999999 else None
    v = np.array([math.sqrt(1 - mu * mu), 0.0, mu])
    lv = lam(mu)

    def f(theta, phi):
        st, ct = math.sin(theta), math.cos(theta)
        if ct <= 1e-9:
            return 0.0
        l = np.array([st * math.cos(phi), st * math.sin(phi), ct])
        h = v + l
        h /= np.linalg.norm(h)
        vh = float(v @ h)
        fr = 1.0 if n is None else fresnel(vh, n)
        g = 1.0 / (1.0 + lv + lam(ct))
        return d(h[2]) * fr * g / (4 * mu * ct) * ct * st

    # The peak sits at the mirror direction: split theta there so the rule sees it.
    tr = math.acos(mu)
    val = 0.0
    for a, b in ((0.0, tr), (tr, math.pi / 2)):
        if b - a > 1e-9:
            val += integrate.nquad(f, [(a, b), (0, math.pi)], opts=[{'limit': 200, 'epsrel': 1e-5},
                                                                   {'limit': 200, 'epsrel': 1e-5, 'points': [0.0]}])[0]
    return 2 * val


def main():
    fails = Failures()
    for model, name in (('ggx', 'ggxfresnel.dds'), ('beckmann', 'beckmannfresnel.dds')):
        path = data_path('bsdf', name)
        fails.check(os.path.getsize(path) == 128 + 16 ** 3 * 4, '%s: size %d' % (name, os.path.getsize(path)))
        fmt, vol = lutfile.read_dds(path)
        fails.check(fmt == 'R32F' and vol.shape == (16, 16, 16, 1), '%s: %s %s' % (name, fmt, vol.shape))
        t = vol[..., 0]
        fails.check(np.all(np.isfinite(t)) and t.min() >= 0 and t.max() <= 1.0 + 1e-3,
                    '%s: values outside [0, 1]: %g..%g' % (name, t.min(), t.max()))
        # Away from grazing views the albedo grows with F0 (near grazing, low indices can reflect more).
        fails.check(np.all(np.diff(t[:, :, 8:], axis=0) >= -1e-6), '%s: not increasing along F0' % name)
        for i, j, k in ((15, 8, 0), (1, 15, 15), (7, 4, 8), (3, 10, 3), (12, 12, 12)):
            mu, alpha, f0 = (i + 0.5) / 16, ((j + 0.5) / 16) ** 2, (k + 0.5) / 16
            want = albedo(model, mu, alpha, f0)
            got = float(t[k, j, i])
            fails.check(abs(got - want) <= 0.01 * want + 1e-5,
                        '%s[%d,%d,%d] = %.6f, quadrature %.6f' % (name, i, j, k, got, want))
    fails.finish()


if __name__ == '__main__':
    main()
