#!/usr/bin/env python3
"""Directional albedo of the cloth sheen lobe (see sheen.py for the model).

Usage: gen_sheen.py OUT_DATA_DIR   (writes OUT/texture/sheenalbedo.dds)

32 x 32 texels, one 32-bit float each (R32F):
  x (width)  cos(theta_v) = (i + 0.5) / 32
  y (height) sheen roughness r = (j + 0.5) / 32
value E(cos_v, r) = integral over the hemisphere of f(v, l) cos(theta_l) dl, by a
96 x 64 Gauss-Legendre rule over cos(theta_l) in [0, 1] and azimuth in [0, pi] (doubled:
the lobe is symmetric about the plane of incidence).
The fitted shadowing lets the integral exceed 1 at the most grazing views of the very
smoothest sheen (three corner texels, r < 0.05); since shaders scale the layers below by
1 - E, values are clamped to 1 there.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lutfile  # noqa: E402
import sheen  # noqa: E402

SIZE = 32


def hemisphere_rule(n_mu=96, n_phi=64):
    mu, wm = lutfile.gauss_legendre01(n_mu)
    p, wp = lutfile.gauss_legendre01(n_phi)
    phi = np.pi * p
    s = np.sqrt(1.0 - mu * mu)
    dirs = np.stack([s[:, None] * np.cos(phi)[None, :], s[:, None] * np.sin(phi)[None, :],
                     mu[:, None] * np.ones_like(phi)[None, :]], axis=-1).reshape(-1, 3)
    w = (wm[:, None] * wp[None, :]).ravel() * 2.0 * np.pi  # full hemisphere solid angle
    return dirs, w


def albedo(mu_v, r, rule=None):
    dirs, w = rule if rule is not None else hemisphere_rule()
    v = np.array([np.sqrt(1.0 - mu_v * mu_v), 0.0, mu_v])
    return float(sheen.lobe_cos(v, dirs, r) @ w)


def build(out_dir):
    c = lutfile.texel_centres(SIZE)
    rule = hemisphere_rule()
    table = np.minimum(np.array([[albedo(mu, r, rule) for mu in c] for r in c]), 1.0).astype(np.float32)
    lutfile.write_dds(os.path.join(out_dir, 'texture', 'sheenalbedo.dds'), table[..., None], 'R32F')


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: gen_sheen.py OUT_DATA_DIR')
    build(sys.argv[1])
