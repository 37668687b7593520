"""The cloth sheen lobe shared by the sheen albedo and the microfiber LTC tables.

Model: Estevez and Kulla's "Charlie" sheen (2017): the normal distribution
    D(h) = (2 + 1/r) sin(theta_h)^(1/r) / (2 pi)
for roughness r in (0, 1], with their fitted Smith-style shadowing
    Lambda(cos) = exp(L(cos))                     for cos < 0.5,
                  exp(2 L(0.5) - L(1 - cos))       otherwise,
    L(x) = a / (1 + b x^c) + d x + e,
where (a, b, c, d, e) blend from (25.3245, 3.32435, 0.16801, -1.27393, -4.85967) at r = 0
to (21.5473, 3.82987, 0.19823, -1.97760, -4.32054) at r = 1 with weight t = (1 - r)^2 on
the r = 0 set, and the height-correlated G2 = 1 / (1 + Lambda(v) + Lambda(l)). The lobe is
f = D G2 / (4 cos_v cos_l), without Fresnel.
"""

import numpy as np

P0 = np.array([25.3245, 3.32435, 0.16801, -1.27393, -4.85967])
P1 = np.array([21.5473, 3.82987, 0.19823, -1.97760, -4.32054])


def d_charlie(cos_h, r):
    sin2 = np.maximum(1.0 - cos_h * cos_h, 0.0)
    return (2.0 + 1.0 / r) * np.power(sin2, 0.5 / r) / (2.0 * np.pi)


def lambda_sheen(cos, r):
    t = (1.0 - np.asarray(r, dtype=float)) ** 2
    a, b, c, d, e = [p1 + t * (p0 - p1) for p0, p1 in zip(P0, P1)]

    def big_l(x):
        return a / (1.0 + b * np.power(x, c)) + d * x + e
    cos = np.clip(cos, 0.0, 1.0)
    return np.where(cos < 0.5, np.exp(big_l(cos)), np.exp(2.0 * big_l(0.5) - big_l(1.0 - cos)))


def lobe_cos(v, l, r):
    """f(v, l) cos(theta_l) for unit vectors v (..., 3) and l (..., 3) (broadcasting, as
    does r); zero below the horizon."""
    h = v + l
    h = h / np.maximum(np.linalg.norm(h, axis=-1, keepdims=True), 1e-12)
    mu_v, mu_l = v[..., 2], l[..., 2]
    ok = mu_l > 0.0
    g2 = 1.0 / (1.0 + lambda_sheen(mu_v, r) + lambda_sheen(mu_l, r))
    return np.where(ok, d_charlie(h[..., 2], r) * g2 / (4.0 * mu_v), 0.0)
