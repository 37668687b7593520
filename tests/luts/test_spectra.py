#!/usr/bin/env python3
"""The interference and black-body strips: layout, and colours re-derived by adaptive
quadrature over wavelength (the film by summing its multiple reflections one by one)."""

import math
import os

import numpy as np
from scipy import integrate

from lutcheck import Failures, data_path, lutfile

M = np.array([[3.2404542, -1.5371385, -0.4985314], [-0.9692660, 1.8760108, 0.0415560], [0.0556434, -0.2040259, 1.0572252]])


def g(x, mu, a, b):
    s = a if x < mu else b
    return math.exp(-0.5 * ((x - mu) / s) ** 2)


CMF = (lambda l: 1.056 * g(l, 599.8, 37.9, 31.0) + 0.362 * g(l, 442.0, 16.0, 26.7) - 0.065 * g(l, 501.1, 20.4, 26.2),
       lambda l: 0.821 * g(l, 568.8, 46.9, 40.5) + 0.286 * g(l, 530.9, 16.3, 31.1),
       lambda l: 1.217 * g(l, 437.0, 11.8, 36.0) + 0.681 * g(l, 459.0, 26.0, 13.8))


def rgb_of(spectrum):
    xyz = [integrate.quad(lambda l, c=c: spectrum(l) * c(l), 380, 780, limit=400)[0] for c in CMF]
    return M @ np.array(xyz)


def film(d):
    # Multiple reflections in a 1.5 | 1.0 | 1.5 stack: amplitudes summed term by term.
    r1, r2 = 0.2, -0.2
    t12 = 1 - r1 * r1  # t * t' for the first face (Stokes relations)

    def refl(l):
        ph = np.exp(1j * 4 * math.pi * d / l)
        a = r1 + sum(t12 * r2 * ph * (-r1 * r2 * ph) ** k for k in range(40))
        return abs(a) ** 2
    return refl


def planck(t):
    h, c, k = 6.62607015e-34, 2.99792458e8, 1.380649e-23
    return lambda l: 2 * h * c * c / (l * 1e-9) ** 5 / math.expm1(h * c / (l * 1e-9 * k * t))


def encode(x):
    x = min(max(x, 0.0), 1.0)
    return 255 * (12.92 * x if x <= 0.0031308 else 1.055 * x ** (1 / 2.4) - 0.055)


def main():
    fails = Failures()
    strips = {}
    for name in ('spectruminterference.tga', 'planckian_locus_mireds.tga'):
        path = data_path(name)
        fails.check(os.path.getsize(path) == 18 + 256 * 4, '%s: size %d' % (name, os.path.getsize(path)))
        strips[name] = lutfile.read_tga(path).astype(float)
        fails.check(strips[name].shape == (1, 256, 4) and np.all(strips[name][..., 3] == 255), name + ': layout')

    white = rgb_of(lambda l: 1.0)
    peak = (0.4 / 1.04) ** 2
    s = strips['spectruminterference.tga'][0]
    fails.check(s[0, :3].max() <= 8, 'zero gap is not dark: %s' % s[0, :3])
    for i in (10, 35, 60, 100, 200):
        want = [encode(v) for v in rgb_of(film(1000 * (i + 0.5) / 256)) / white / peak]
        fails.check(np.all(np.abs(s[i, :3] - want) <= 2.0), 'interference[%d] = %s, want %s' % (i, s[i, :3], np.round(want)))

    s = strips['planckian_locus_mireds.tga'][0]
    for i in (5, 39, 100, 255):
        rgb = np.maximum(rgb_of(planck(1e6 / (1000 * (i + 0.5) / 256))), 0)
        want = [encode(v) for v in rgb / rgb.max()]
        fails.check(np.all(np.abs(s[i, :3] - want) <= 2.0), 'locus[%d] = %s, want %s' % (i, s[i, :3], np.round(want)))
    # About 6500 K (154 mireds, texel 39) is close to the D65 white; blue fades as it cools.
    fails.check(s[39, :3].min() >= 225, 'locus at 6500 K is not near white: %s' % s[39, :3])
    fails.check(np.all(np.diff(s[:, 2]) <= 0), 'blue does not fall with mireds')
    fails.finish()


if __name__ == '__main__':
    main()
