#!/usr/bin/env python3
"""The linearly transformed cosine tables: sizes and layouts, magnitudes and Fresnel terms
against adaptive quadrature of the lobes, and the stored matrices against the lobes they
approximate (the LTC read back from the files, compared with the normalised lobe over a
dense grid of directions). Lobes are written out again here."""

import functools
import math
import os
import types

import numpy as np
from scipy import integrate

from lutcheck import Failures, data_path, lutfile

P0 = np.array([25.3245, 3.32435, 0.16801, -1.27393, -4.85967])
P1 = np.array([21.5473, 3.82987, 0.19823, -1.97760, -4.32054])


# The lobes take a light direction by its components, so that one definition serves the
# quadrature, which calls it once a point (with floats: numpy's per-call cost was most of
# this check's time), and the comparison over a grid of directions (with arrays).
SCALAR = types.SimpleNamespace(sqrt=math.sqrt, exp=math.exp, maximum=max,
                               where=lambda c, a, b: a if c else b,
                               clip=lambda x, lo, hi: min(max(x, lo), hi))


def ops(x):
    return np if isinstance(x, np.ndarray) else SCALAR


def half_vector(v, x, y, z, xp):
    """The half vector's components and its cosine with the view."""
    hx, hy, hz = v[0] + x, v[1] + y, v[2] + z
    n = xp.sqrt(hx * hx + hy * hy + hz * hz)
    hx, hy, hz = hx / n, hy / n, hz / n
    return hx, hy, hz, hx * v[0] + hy * v[1] + hz * v[2]


def ggx(ax, ay):
    def lam(x, y, z, xp):
        return 0.5 * (xp.sqrt(1 + (ax * ax * x * x + ay * ay * y * y) / (z * z)) - 1)

    def f(v, x, y, z):
        xp = ops(z)
        hx, hy, hz, vh = half_vector(v, x, y, z, xp)
        d = 1 / (math.pi * ax * ay * ((hx / ax) ** 2 + (hy / ay) ** 2 + hz * hz) ** 2)
        return xp.where(z > 0, d / (1 + lam(v[0], v[1], v[2], xp) + lam(x, y, z, xp)) / (4 * v[2]), 0.0), vh
    return f


def cloth(r):
    a, b, c, d, e = (float(p) for p in P1 + (1 - r) ** 2 * (P0 - P1))

    def ll(x):
        return a / (1 + b * x ** c) + d * x + e

    def lam(x, xp):
        x = xp.clip(x, 1e-9, 1)
        return xp.where(x < 0.5, xp.exp(ll(x)), xp.exp(2 * ll(0.5) - ll(1 - x)))

    def f(v, x, y, z):
        xp = ops(z)
        _hx, _hy, hz, vh = half_vector(v, x, y, z, xp)
        dd = (2 + 1 / r) * xp.maximum(1 - hz * hz, 0) ** (0.5 / r) / (2 * math.pi)
        return xp.where(z > 0, dd / (1 + lam(v[2], xp) + lam(z, xp)) / (4 * v[2]), 0.0), vh
    return f


def quad_moments(f, v):
    """(integral of f cos, integral of f cos (1 - v.h)^5) by adaptive quadrature."""
    v = tuple(float(c) for c in v)

    def g(theta, phi, k):
        st = math.sin(theta)
        val, vh = f(v, st * math.cos(phi), st * math.sin(phi), math.cos(theta))
        return float(val) * st * (1 - float(vh)) ** (5 * k)
    opts = {'limit': 100, 'epsrel': 1e-4}
    return [integrate.nquad(g, [(0, math.pi / 2), (0, 2 * math.pi)], args=(k,), opts=opts)[0] for k in (0, 1)]


# One grid serves every entry (it was made again for each).
@functools.lru_cache(maxsize=None)
def grid(n=400):
    z = (np.arange(n) + 0.5) / n
    phi = 2 * math.pi * (np.arange(2 * n) + 0.5) / (2 * n)
    s = np.sqrt(1 - z * z)
    l = np.stack([s[:, None] * np.cos(phi), s[:, None] * np.sin(phi), np.broadcast_to(z[:, None], (n, 2 * n))], -1)
    return l.reshape(-1, 3), (1.0 / n) * (2 * math.pi / (2 * n))


def ltc(minv, l):
    lo = l @ minv.T
    n = np.linalg.norm(lo, axis=-1)
    return np.maximum(lo[:, 2], 0) / (math.pi * n) * abs(np.linalg.det(minv)) / n ** 3


def check_entry(fails, label, f, v, minv, mag, fres):
    want_n, want_s = quad_moments(f, v)
    fails.check(abs(mag - want_n) <= 0.01 * want_n + 1e-4, '%s: magnitude %.5f, quadrature %.5f' % (label, mag, want_n))
    fails.check(abs(fres - want_s) <= 0.02 * want_s + 1e-4, '%s: Fresnel term %.5f, quadrature %.5f' % (label, fres, want_s))
    l, dw = grid()
    lobe = f(v, l[:, 0], l[:, 1], l[:, 2])[0] / want_n
    fit = ltc(minv, l)
    cosine = l[:, 2] / math.pi
    err = np.abs(fit - lobe).sum() * dw
    base = np.abs(cosine - lobe).sum() * dw
    # The fit must follow the lobe, far better than the untransformed cosine does.
    fails.check(err < 0.3 and err < 0.7 * base, '%s: LTC L1 distance %.3f (cosine %.3f)' % (label, err, base))


def main():
    fails = Failures()
    sizes = {'IsotropicGGXMatrix.dds': ('RGBA32F', (32, 32, 4)), 'IsotropicGGXMagnitudeFresnel.dds': ('RG32F', (32, 32, 2)),
             'MicrofiberMatrix.dds': ('RGBA32F', (32, 32, 4)), 'MicrofiberMagnitudeFresnel.dds': ('RG32F', (32, 32, 2)),
             'AnisotropicLUT1.dds': ('RGBA32F', (64, 64, 4)), 'AnisotropicLUT2.dds': ('RGBA32F', (64, 64, 4)),
             'AnisotropicLUT3.dds': ('RGBA32F', (64, 64, 4))}
    t = {}
    for name, (fmt, shape) in sizes.items():
        path = data_path('ltc', name)
        fails.check(os.path.getsize(path) == 128 + int(np.prod(shape)) * (4), '%s: size %d' % (name, os.path.getsize(path)))
        got_fmt, t[name] = lutfile.read_dds(path)
        fails.check(got_fmt == fmt and t[name].shape == shape, '%s: %s %s' % (name, got_fmt, t[name].shape))
        fails.check(np.all(np.isfinite(t[name])), name + ': non-finite values')
    bin_path = data_path('ltc', 'AnisotropicMagnitudeFresnel.bin')
    fails.check(os.path.getsize(bin_path) == 16384, 'bin size %d' % os.path.getsize(bin_path))
    words = np.fromfile(bin_path, dtype='<u4')
    halves = np.stack([words & 0xFFFF, words >> 16], -1).astype('<u2').view('<f2').astype(float)

    def iso_view(i):
        c = 1 - ((i + 0.5) / 32) ** 2
        return np.array([math.sqrt(1 - c * c), 0, c])

    for prefix, make in (('IsotropicGGX', lambda r: ggx(r * r, r * r)), ('Microfiber', cloth)):
        mat, mag = t[prefix + 'Matrix.dds'], t[prefix + 'MagnitudeFresnel.dds']
        for i, j in ((2, 20), (16, 12), (26, 28), (8, 31)):
            a, b, c, d = mat[j, i]
            minv = np.array([[a, 0, b], [0, c, 0], [d, 0, 1.0]])
            check_entry(fails, '%s[%d,%d]' % (prefix, i, j), make((j + 0.5) / 32), iso_view(i), minv, *mag[j, i])

    l1, l2, l3 = t['AnisotropicLUT1.dds'], t['AnisotropicLUT2.dds'], t['AnisotropicLUT3.dds']
    # (it, ip, ix, iy): fitted entries (ix >= iy) and mirrored ones (ix < iy).
    for it, ip, ix, iy in ((2, 1, 6, 3), (5, 6, 7, 7), (3, 2, 3, 6), (6, 0, 2, 5), (1, 7, 5, 4)):
        x, y, e = it + 8 * ip, ix + 8 * iy, it + 8 * ip + 64 * ix + 512 * iy
        minv = np.append(np.concatenate([l1[y, x], l2[y, x]]), 1.0).reshape(3, 3)
        c = 1 - ((it + 0.5) / 8) ** 2
        phi = 0.5 * math.pi * (ip + 0.5) / 8
        v = np.array([math.sqrt(1 - c * c) * math.cos(phi), math.sqrt(1 - c * c) * math.sin(phi), c])
        f = ggx(((ix + 0.5) / 8) ** 2, ((iy + 0.5) / 8) ** 2)
        label = 'Anisotropic[%d,%d,%d,%d]' % (it, ip, ix, iy)
        fails.check(abs(l3[y, x, 3] - halves[e, 0]) <= 1e-3 * max(1, l3[y, x, 3]), label + ': LUT3 and .bin disagree')
        # Half floats: the magnitude to 0.1%, within the 1% budget of the quadrature check.
        check_entry(fails, label, f, v, minv, halves[e, 0], halves[e, 1])
    fails.finish()


if __name__ == '__main__':
    main()
