#!/usr/bin/env python3
"""Colour strips computed from spectra: thin-film interference and the Planckian locus.

Usage: gen_spectra.py OUT_DATA_DIR

Both are 256 x 1 32-bit TGA strips (top row first, alpha 255) holding sRGB-encoded colour;
texel i stands for the parameter at its centre u = (i + 0.5) / 256.

Colour: spectra are weighted with the CIE 1931 2-degree colour matching functions in the
multi-lobe piecewise-Gaussian fit of Wyman, Sloan and Shirley (2013), summed from 380 to
780 nm in 1 nm steps, and taken to linear sRGB (D65) with the standard XYZ matrix.

spectruminterference.tga: reflectance of an air gap of thickness d = 1000 nm * u between
two glass plates (n = 1.5) at normal incidence, the Newton's rings set-up: the two faces
reflect with amplitudes r = +0.2 and -0.2 and the Airy sum gives
    R = |r1 + r2 e^(i delta)|^2 / |1 + r1 r2 e^(i delta)|^2,  delta = 4 pi d / lambda.
Colours are balanced so a spectrally flat reflectance is grey (divided by the colour of
the equal-energy spectrum) and scaled by the peak reflectance ((|r1|+|r2|)/(1+|r1 r2|))^2,
so the strip spans black (d = 0) to full brightness.

planckian_locus_mireds.tga: the colour of a black body (Planck's law) at reciprocal
temperature u * 1000 mireds (T = 10^6 / mireds kelvin, 1000 K at the right end), scaled
so its largest linear sRGB channel is 1; channels below zero (outside sRGB) clip to 0.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lutfile  # noqa: E402

WIDTH = 256
LAMBDA = np.arange(380.0, 781.0, 1.0)
XYZ_TO_SRGB = np.array([[3.2404542, -1.5371385, -0.4985314],
                        [-0.9692660, 1.8760108, 0.0415560],
                        [0.0556434, -0.2040259, 1.0572252]])


def _g(x, mu, s1, s2):
    s = np.where(x < mu, s1, s2)
    return np.exp(-0.5 * ((x - mu) / s) ** 2)


def cmf(lam):
    x = 1.056 * _g(lam, 599.8, 37.9, 31.0) + 0.362 * _g(lam, 442.0, 16.0, 26.7) - 0.065 * _g(lam, 501.1, 20.4, 26.2)
    y = 0.821 * _g(lam, 568.8, 46.9, 40.5) + 0.286 * _g(lam, 530.9, 16.3, 31.1)
    z = 1.217 * _g(lam, 437.0, 11.8, 36.0) + 0.681 * _g(lam, 459.0, 26.0, 13.8)
    return np.stack([x, y, z], axis=-1)


def spectrum_to_linear_srgb(spectra):
    """spectra: (..., len(LAMBDA)) -> (..., 3) linear sRGB."""
    xyz = spectra @ cmf(LAMBDA)
    return xyz @ XYZ_TO_SRGB.T


R1, R2 = 0.2, -0.2


def film_reflectance(d_nm, lam):
    e = np.exp(1j * 4.0 * np.pi * np.asarray(d_nm)[..., None] / lam)
    return np.abs(R1 + R2 * e) ** 2 / np.abs(1.0 + R1 * R2 * e) ** 2


def interference_linear(d_nm):
    white = spectrum_to_linear_srgb(np.ones_like(LAMBDA))
    peak = ((abs(R1) + abs(R2)) / (1.0 + abs(R1 * R2))) ** 2
    return spectrum_to_linear_srgb(film_reflectance(d_nm, LAMBDA)) / white / peak


def planck(lam_nm, t_kelvin):
    h, c, k = 6.62607015e-34, 2.99792458e8, 1.380649e-23
    lam = lam_nm * 1e-9
    t = np.asarray(t_kelvin, dtype=float)[..., None]
    return 2.0 * h * c * c / lam ** 5 / np.expm1(h * c / (lam * k * t))


def locus_linear(mireds):
    rgb = np.maximum(spectrum_to_linear_srgb(planck(LAMBDA, 1e6 / np.asarray(mireds))), 0.0)
    return rgb / rgb.max(axis=-1, keepdims=True)


def strip(linear):
    rgb = lutfile.to_u8(lutfile.srgb_encode(linear))
    a = np.full(rgb.shape[:-1] + (1,), 255, np.uint8)
    return np.concatenate([rgb, a], axis=-1)[None]


def build(out_dir):
    u = lutfile.texel_centres(WIDTH)
    tex = os.path.join(out_dir, 'texture')
    lutfile.write_atomic(os.path.join(tex, 'spectruminterference.tga'), lutfile.tga_bytes(strip(interference_linear(1000.0 * u))))
    lutfile.write_atomic(os.path.join(tex, 'planckian_locus_mireds.tga'), lutfile.tga_bytes(strip(locus_linear(1000.0 * u))))


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: gen_spectra.py OUT_DATA_DIR')
    build(sys.argv[1])
