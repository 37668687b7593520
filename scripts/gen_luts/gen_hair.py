#!/usr/bin/env python3
"""Azimuthal scattering table of the hair fibre model.

Usage: gen_hair.py OUT_DATA_DIR   (writes OUT/texture/bcsdf/NpLUT.dds)

Model: the azimuthal term N_p of the near-field hair BCSDF of Chiang, Bitterli, Tappan
and Burley (2016), after d'Eon et al. (2011): a smooth dielectric cylinder of index
eta = 1.55 seen at theta_d = 0 (so eta' = eta), light leaving after p internal paths:
    N_p(phi) = 1/2 integral over h in [-1, 1] of A_p(h) D_p(phi - Phi_p(h)) dh,
    Phi_p(h) = 2 p gamma_t - 2 gamma_i + p pi,  gamma_i = asin h,  gamma_t = asin(h / eta'),
    D_p = logistic distribution of scale s trimmed to [-pi, pi] (p < 3), uniform 1/(2 pi)
          for the residual p = 3,
    s = sqrt(pi / 8) (0.265 b + 1.194 b^2 + 5.372 b^22) for azimuthal roughness b,
    A_0 = f, A_1 = (1 - f)^2, A_2 = (1 - f)^2 f, A_3 = (1 - f) f^2 (the sum of all longer
          paths), f = unpolarised Fresnel reflectance at cos(gamma_i).
Absorption is left to the shader (it multiplies A_p by the fibre's transmittance).
Layout: 64 x 64 texels, RGBA32F, R G B A = N_0, N_1, N_2, N_3:
  x (width)  phi = 2 pi (i + 0.5) / 64 (relative azimuth, radians)
  y (height) b = 0.05 + 0.95 (j + 0.5) / 64 (smoother fibres are outside the table)
Quadrature: the midpoint rule over gamma_i in [-pi/2, pi/2] with 4096 points (h = sin gamma_i,
dh = cos gamma_i d gamma_i), fine enough for the narrowest lobes of the table.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_bsdf  # noqa: E402
import lutfile  # noqa: E402

SIZE = 64
ETA = 1.55
N_GAMMA = 4096


def logistic_scale(b):
    return np.sqrt(np.pi / 8.0) * (0.265 * b + 1.194 * b * b + 5.372 * np.power(b, 22))


def trimmed_logistic(x, s):
    x = np.abs(x)
    e = np.exp(-x / s)
    norm = 1.0 / (1.0 + np.exp(-np.pi / s)) - 1.0 / (1.0 + np.exp(np.pi / s))
    return e / (s * (1.0 + e) ** 2) / norm


def wrap(x):
    return (x + np.pi) % (2.0 * np.pi) - np.pi


def attenuations(gamma):
    f = gen_bsdf.fresnel_dielectric(np.cos(gamma), ETA)
    return np.stack([f, (1 - f) ** 2, (1 - f) ** 2 * f, (1 - f) * f * f])


def table(phis, bs):
    gamma = -0.5 * np.pi + np.pi * (np.arange(N_GAMMA) + 0.5) / N_GAMMA
    dh = np.cos(gamma) * (np.pi / N_GAMMA)
    h = np.sin(gamma)
    gt = np.arcsin(h / ETA)
    a = attenuations(gamma)
    out = np.zeros((len(bs), len(phis), 4))
    for p in range(3):
        big_phi = 2 * p * gt - 2 * gamma + p * np.pi
        w = 0.5 * a[p] * dh
        diff = wrap(phis[:, None] - big_phi[None, :])
        for j, b in enumerate(bs):
            out[j, :, p] = trimmed_logistic(diff, logistic_scale(b)) @ w
    out[:, :, 3] = (0.5 * a[3] * dh).sum() / (2.0 * np.pi)
    return out


def axes():
    c = lutfile.texel_centres(SIZE)
    return 2.0 * np.pi * c, 0.05 + 0.95 * c


def build(out_dir):
    phis, bs = axes()
    lutfile.write_dds(os.path.join(out_dir, 'texture', 'bcsdf', 'NpLUT.dds'), table(phis, bs).astype(np.float32), 'RGBA32F')


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: gen_hair.py OUT_DATA_DIR')
    build(sys.argv[1])
