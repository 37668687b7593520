#!/usr/bin/env python3
"""Pre-convolved Fresnel tables of the GGX and Beckmann microfacet lobes.

Usage: gen_bsdf.py OUT_DATA_DIR   (writes OUT/texture/bsdf/{ggxfresnel,beckmannfresnel}.dds)

Each table is a 16 x 16 x 16 volume of 32-bit floats holding the directional albedo

    E(mu_v, alpha, F0) = integral over the hemisphere of f(v, l) cos(theta_l) dl

of a single-scattering microfacet reflection lobe (Cook-Torrance form
f = D F G2 / (4 cos_v cos_l)) with
  - D: GGX (Trowbridge-Reitz) or Beckmann normal distribution of width alpha,
  - G2: Smith height-correlated masking-shadowing 1 / (1 + Lambda(v) + Lambda(l)) with
    the Lambda of the same distribution,
  - F: the exact unpolarised Fresnel reflectance of a dielectric whose index of
    refraction gives normal-incidence reflectance F0, n = (1 + sqrt F0) / (1 - sqrt F0).
Axes (texel centres, so linear filtering with clamping reads the table directly):
  x (width)  mu_v = cos(theta_v) = (i + 0.5) / 16
  y (height) alpha = r^2 with perceptual roughness r = (j + 0.5) / 16
  z (depth)  F0 = (k + 0.5) / 16
Quadrature: half vectors drawn from D(h) cos(theta_h) by inverting its CDF, integrated with
a 128 x 64 Gauss-Legendre rule over the two uniform variables (azimuth folded to [0, pi]
by symmetry). Against adaptive quadrature the entries agree to well under 1%.
"""

import os
import sys

import numpy as np
from scipy.special import erf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lutfile  # noqa: E402

SIZE = 16


def lambda_ggx(mu, alpha):
    mu = np.clip(mu, 1e-7, 1.0)
    tan2 = (1.0 - mu * mu) / (mu * mu)
    return 0.5 * (np.sqrt(1.0 + alpha * alpha * tan2) - 1.0)


def lambda_beckmann(mu, alpha):
    mu = np.clip(mu, 1e-7, 1.0 - 1e-12)
    a = mu / (alpha * np.sqrt(1.0 - mu * mu))
    return 0.5 * (erf(a) - 1.0) + np.exp(-a * a) / (2.0 * a * np.sqrt(np.pi))


def d_ggx(cos_h, alpha):
    a2 = alpha * alpha
    t = cos_h * cos_h * (a2 - 1.0) + 1.0
    return a2 / (np.pi * t * t)


def d_beckmann(cos_h, alpha):
    c2 = np.clip(cos_h * cos_h, 1e-12, 1.0)
    tan2 = (1.0 - c2) / c2
    return np.exp(-tan2 / (alpha * alpha)) / (np.pi * alpha * alpha * c2 * c2)


MODELS = {
    'ggx': (d_ggx, lambda_ggx),
    'beckmann': (d_beckmann, lambda_beckmann),
}


def f0_to_ior(f0):
    s = np.sqrt(np.clip(f0, 0.0, 0.999999))
    return (1.0 + s) / (1.0 - s)


def fresnel_dielectric(c, n):
    """Unpolarised reflectance at cosine c (light arriving from the outside) for relative index n."""
    c = np.clip(c, 0.0, 1.0)
    g = np.sqrt(np.maximum(n * n - 1.0 + c * c, 0.0))
    a = (g - c) / (g + c)
    b = (c * (g + c) - 1.0) / (c * (g - c) + 1.0)
    return 0.5 * a * a * (1.0 + b * b)


def cos_h_from_u(u, alpha, model):
    """Inverse CDF of cos(theta_h) under the density D(h) cos(theta_h)."""
    a2 = alpha * alpha
    if model == 'ggx':
        return np.sqrt((1.0 - u) / (1.0 + (a2 - 1.0) * u))
    tan2 = -a2 * np.log(np.maximum(1.0 - u, 1e-300))
    return 1.0 / np.sqrt(1.0 + tan2)


def albedo_table(model, mus, alphas, f0s, n_u=128, n_phi=64):
    """E[mu, alpha, f0] for every combination of the given axes."""
    _d, lam = MODELS[model]
    u, wu = lutfile.gauss_legendre01(n_u)
    p, wp = lutfile.gauss_legendre01(n_phi)
    phi = np.pi * p
    w = (wu[:, None] * wp[None, :]).ravel()
    iors = f0_to_ior(np.asarray(f0s))
    out = np.zeros((len(mus), len(alphas), len(f0s)))
    for ai, alpha in enumerate(alphas):
        ch = cos_h_from_u(u, alpha, model)[:, None] * np.ones_like(phi)[None, :]
        sh = np.sqrt(np.maximum(1.0 - ch * ch, 0.0))
        hx = (sh * np.cos(phi)[None, :]).ravel()
        hz = ch.ravel()
        for mi, mu in enumerate(mus):
            vx, vz = np.sqrt(1.0 - mu * mu), mu
            vh = vx * hx + vz * hz
            lz = 2.0 * vh * hz - vz
            ok = (lz > 0.0) & (vh > 0.0)
            g2 = 1.0 / (1.0 + lam(mu, alpha) + lam(lz, alpha))
            base = np.where(ok, g2 * vh / (mu * hz), 0.0) * w
            fr = fresnel_dielectric(vh[:, None], iors[None, :])
            if len(f0s) and f0s[-1] >= 0.999999:
                fr[:, -1] = 1.0
            out[mi, ai, :] = base @ fr
    return out


def axes():
    c = lutfile.texel_centres(SIZE)
    return c, c * c, c


def build(out_dir):
    mus, alphas, f0s = axes()
    for model, name in (('ggx', 'ggxfresnel.dds'), ('beckmann', 'beckmannfresnel.dds')):
        e = albedo_table(model, mus, alphas, f0s)  # [x, y, z]
        vol = np.transpose(e, (2, 1, 0))[..., None]  # [z, y, x, 1]
        lutfile.write_dds(os.path.join(out_dir, 'texture', 'bsdf', name), vol.astype(np.float32), 'R32F')


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: gen_bsdf.py OUT_DATA_DIR')
    build(sys.argv[1])
