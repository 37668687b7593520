#!/usr/bin/env python3
"""Linearly transformed cosine (LTC) fits of the specular and sheen lobes.

Usage: gen_ltc.py OUT_DATA_DIR   (writes OUT/texture/ltc/*)

Method: Heitz, Dupuy, Hill and Neubelt, "Real-time polygonal-light shading with linearly
transformed cosines" (2016). For each table entry (view, roughness) the normalised lobe
f(v, l) cos(theta_l) / magnitude is approximated by the distribution obtained from the
clamped cosine D_o(w_o) = max(0, z_o) / pi by a 3x3 matrix M:
    D(w) = D_o(M^-1 w / |M^-1 w|) |det M^-1| / |M^-1 w|^3.
M = F U, where F is the orthonormal frame whose z axis is the lobe's average direction
and U is upper triangular with U22 = 1 (isotropic lobes: U = [[a, 0, b], [0, c, 0],
[0, 0, 1]], F in the plane of incidence). U is found by Nelder-Mead minimisation of the
cubed L3 error integral |D - f_norm|^3, estimated by balance-heuristic importance sampling
with fixed stratified sample sets from the lobe and from the current LTC. Entries are
fitted from the normal to grazing, one view angle at a time: all entries of a view angle
run the simplex search together (vectorised, a fixed budget of iterations) starting from
the previous angle's results. Lobe moments (magnitude, Fresnel term, average direction)
come from 32 x 32 stratified importance samples; the fit error from 16 x 16 lobe and
12 x 12 LTC samples (anisotropic: 12 x 12 and 10 x 10), which keeps the whole generation
to tens of seconds on one core.

Lobes (all without Fresnel; see gen_bsdf.py and sheen.py):
  IsotropicGGX  GGX with Smith height-correlated G2, alpha = r^2
  Microfiber    the Charlie sheen of sheen.py, roughness r
  Anisotropic   GGX with alpha_x, alpha_y and the anisotropic Smith G2

Isotropic tables, 32 x 32 texels:
  x (width)  u = (i + 0.5) / 32 with cos(theta_v) = 1 - u^2
  y (height) r = (j + 0.5) / 32
  *Matrix.dds: RGBA32F, M^-1 scaled so its (2, 2) entry is 1: (m00, m02, m11, m20) in
               the frame where the view lies in the xz plane at positive x (the other
               entries are 0, and 1 for m22).
  *MagnitudeFresnel.dds: RG32F, (n, s): n = integral of f cos (the lobe's albedo with
               F = 1) and s = integral of f cos (1 - v.h)^5, so the albedo with Schlick's
               Fresnel is F0 n + (1 - F0) s.

Anisotropic table, 8 x 8 x 8 x 8 entries (theta_v, phi_v, alpha_x, alpha_y), entry index
e = it + 8 ip + 64 ix + 512 iy with
  cos(theta_v) = 1 - ((it + 0.5) / 8)^2, phi_v = (pi / 2) (ip + 0.5) / 8 (the view's azimuth
  from the tangent; other quadrants follow by mirroring), alpha_x = ((ix + 0.5) / 8)^2,
  alpha_y = ((iy + 0.5) / 8)^2.
  AnisotropicLUT1/2/3.dds: 64 x 64 RGBA32F, entry e at texel x = it + 8 ip, y = ix + 8 iy:
      LUT1 = (m00, m01, m02, m10), LUT2 = (m11, m12, m20, m21) of M^-1 scaled to m22 = 1,
      LUT3 = (average direction x, y, z, n) in the tangent frame.
  AnisotropicMagnitudeFresnel.bin: 4096 little-endian 32-bit words, word e = half(n) in
      bits 0-15 | half(s) in bits 16-31 (half floats, rounded to nearest).
Swapping alpha_x and alpha_y equals turning the view by phi -> pi/2 - phi and swapping
the axes, so only the entries with ix >= iy are fitted; the rest are mirrored.
"""

import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lutfile  # noqa: E402
import sheen  # noqa: E402

ISO_SIZE = 32
ANISO_SIZE = 8


# ---- lobes, batched: v (B, 3), l (B, N, 3), parameters (B,) ------------------------------

def _unit(x):
    return x / np.maximum(np.sqrt(np.einsum('...k,...k->...', x, x))[..., None], 1e-12)


class GGX:
    def __init__(self, ax, ay):
        self.ax, self.ay = np.asarray(ax, float)[:, None], np.asarray(ay, float)[:, None]

    def lam(self, w):
        z2 = np.maximum(w[..., 2] ** 2, 1e-14)
        return 0.5 * (np.sqrt(1.0 + (self.ax ** 2 * w[..., 0] ** 2 + self.ay ** 2 * w[..., 1] ** 2) / z2) - 1.0)

    def d(self, h):
        t = (h[..., 0] / self.ax) ** 2 + (h[..., 1] / self.ay) ** 2 + h[..., 2] ** 2
        return 1.0 / (np.pi * self.ax * self.ay * t * t)

    def f_cos(self, v, l):
        h = _unit(v[:, None, :] + l)
        g2 = 1.0 / (1.0 + self.lam(v[:, None, :]) + self.lam(l))
        return np.where(l[..., 2] > 0.0, self.d(h) * g2 / (4.0 * v[:, None, 2]), 0.0)

    def pdf(self, v, l):
        return self.f_cos_pdf(v, l)[1]

    def f_cos_pdf(self, v, l):
        h = _unit(v[:, None, :] + l)
        d = self.d(h)
        up = l[..., 2] > 0.0
        g2 = 1.0 / (1.0 + self.lam(v[:, None, :]) + self.lam(l))
        vh = np.abs(np.einsum('bnk,bk->bn', h, v))
        return (np.where(up, d * g2 / (4.0 * v[:, None, 2]), 0.0),
                np.where(up, d * h[..., 2] / (4.0 * np.maximum(vh, 1e-12)), 0.0))

    def sample(self, v, u1, u2):
        """Half vectors with density D(h) cos(theta_h) (stretched unit-roughness GGX),
        reflected about v."""
        phi = 2.0 * np.pi * u2
        tan_t = np.sqrt(u1 / np.maximum(1.0 - u1, 1e-12))
        h = np.stack([self.ax * tan_t * np.cos(phi), self.ay * tan_t * np.sin(phi),
                      np.ones((len(v), len(u1)))], axis=-1)
        h = _unit(h)
        vh = np.einsum('bnk,bk->bn', h, v)
        return 2.0 * vh[..., None] * h - v[:, None, :]


class Sheen:
    def __init__(self, r):
        self.r = np.asarray(r, float)[:, None]

    def f_cos(self, v, l):
        return sheen.lobe_cos(v[:, None, :], l, self.r)

    def pdf(self, v, l):
        return np.where(l[..., 2] > 0.0, 1.0 / (2.0 * np.pi), 0.0)

    def f_cos_pdf(self, v, l):
        return self.f_cos(v, l), self.pdf(v, l)

    def sample(self, v, u1, u2):
        # Uniform over the hemisphere: the sheen lobe is broad.
        s = np.sqrt(np.maximum(1.0 - u1 * u1, 0.0))
        phi = 2.0 * np.pi * u2
        l = np.stack([s * np.cos(phi), s * np.sin(phi), u1], axis=-1)
        return np.broadcast_to(l, (len(v),) + l.shape).copy()


def stratified(n):
    g = (np.arange(n) + 0.5) / n
    u1, u2 = np.meshgrid(g, g, indexing='ij')
    return u1.ravel(), u2.ravel()


def cosine_dirs(n):
    u1, u2 = stratified(n)
    r = np.sqrt(u1)
    phi = 2.0 * np.pi * u2
    return np.stack([r * np.cos(phi), r * np.sin(phi), np.sqrt(np.maximum(1.0 - u1, 0.0))], axis=-1)


def _cube(x):
    # numpy raises to the power 3 through pow() per element, a fifth of the fit's time;
    # with the products the tables come out the same, byte for byte.
    return x * x * x


def _finite_mean(e):
    """Each row's mean over its finite values (nan where none is)."""
    finite = np.isfinite(e)
    return np.where(finite, e, 0.0).sum(axis=1) / finite.sum(axis=1)


def ltc_eval(minv, det_inv, l):
    """LTC density at directions l (B, N, 3) for inverse matrices minv (B, 3, 3)."""
    lo = l @ np.transpose(minv, (0, 2, 1))
    n = np.sqrt(np.einsum('bnk,bnk->bn', lo, lo))
    return np.maximum(lo[..., 2], 0.0) / (np.pi * n) * det_inv[:, None] / _cube(n)


def moments(lobe, v, n=32):
    """Magnitude, Fresnel-weighted magnitude and average direction of f cos, per entry."""
    u1, u2 = stratified(n)
    l = lobe.sample(v, u1, u2)
    pdf = lobe.pdf(v, l)
    w = np.where(pdf > 0, lobe.f_cos(v, l) / np.maximum(pdf, 1e-300), 0.0) / len(u1)
    h = _unit(v[:, None, :] + l)
    vh = np.clip(np.einsum('bnk,bk->bn', h, v), 0.0, 1.0)
    mag = w.sum(axis=1)
    fres = (w * (1.0 - vh) ** 5).sum(axis=1)
    avg = np.einsum('bn,bnk->bk', w, l)
    avg[:, 2] = np.maximum(avg[:, 2], 1e-4)
    return mag, fres, _unit(avg)


def frames(avg):
    """Orthonormal frames (columns x, y, z) with z the average direction and x towards
    the tangent (or the bitangent when the average direction is the tangent)."""
    z = avg
    x = np.array([1.0, 0.0, 0.0]) - z[:, :1] * z
    bad = np.linalg.norm(x, axis=-1) < 1e-6
    x[bad] = np.array([0.0, 1.0, 0.0]) - z[bad, 1:2] * z[bad]
    x = _unit(x)
    y = np.cross(z, x)
    return np.stack([x, y, z], axis=2)


def upper(p):
    """U and U^-1 from parameters (B, 3): (a, b, c) or (B, 5): (a, b, c, d, e)."""
    B = len(p)
    a, b, c = p[:, 0], p[:, 1], p[:, 2]
    d = p[:, 3] if p.shape[1] > 3 else np.zeros(B)
    e = p[:, 4] if p.shape[1] > 3 else np.zeros(B)
    u = np.zeros((B, 3, 3))
    u[:, 0, 0], u[:, 0, 1], u[:, 0, 2], u[:, 1, 1], u[:, 1, 2], u[:, 2, 2] = a, d, b, c, e, 1.0
    ui = np.zeros((B, 3, 3))
    with np.errstate(divide='ignore', invalid='ignore'):
        ui[:, 0, 0], ui[:, 0, 1], ui[:, 0, 2] = 1.0 / a, -d / (a * c), (d * e - b * c) / (a * c)
        ui[:, 1, 1], ui[:, 1, 2], ui[:, 2, 2] = 1.0 / c, -e / c, 1.0
    return u, ui


class Problem:
    """The fit of a batch of entries: lobe, views and fixed sample sets."""

    def __init__(self, lobe, v, n_lobe, n_ltc):
        self.lobe, self.v = lobe, v
        self.mag, self.fres, self.avg = moments(lobe, v)
        self.frame = frames(self.avg)
        u1, u2 = stratified(n_lobe)
        self.l = lobe.sample(v, u1, u2)
        self.l_pdf = lobe.pdf(v, self.l)
        self.l_f = lobe.f_cos(v, self.l) / self.mag[:, None]
        self.cos_dirs = cosine_dirs(n_ltc)

    def sub(self, idx):
        q = Problem.__new__(Problem)
        q.lobe = type(self.lobe).__new__(type(self.lobe))
        q.lobe.__dict__ = {k: val[idx] for k, val in self.lobe.__dict__.items()}
        for k in ('v', 'mag', 'fres', 'avg', 'frame', 'l', 'l_pdf', 'l_f'):
            setattr(q, k, getattr(self, k)[idx])
        q.cos_dirs = self.cos_dirs
        return q

    def matrices(self, p):
        u, ui = upper(p)
        return self.frame @ u, ui @ np.transpose(self.frame, (0, 2, 1))

    def error(self, p):
        with np.errstate(all='ignore'):
            return self._error(p)

    def _error(self, p):
        m, minv = self.matrices(p)
        det_inv = 1.0 / (p[:, 0] * p[:, 2])
        lt = _unit(self.cos_dirs @ np.transpose(m, (0, 2, 1)))
        d_t = ltc_eval(minv, det_inv, lt)
        f_t, pdf_t = self.lobe.f_cos_pdf(self.v, lt)
        f_t /= self.mag[:, None]
        e1 = _cube(np.abs(d_t - f_t)) / np.maximum(0.5 * d_t + 0.5 * pdf_t, 1e-300)
        d_l = ltc_eval(minv, det_inv, self.l)
        e2 = _cube(np.abs(d_l - self.l_f)) / np.maximum(0.5 * d_l + 0.5 * self.l_pdf, 1e-300)
        err = _finite_mean(e1) + _finite_mean(e2)
        bad = (p[:, 0] <= 1e-6) | (p[:, 2] <= 1e-6) | ~np.isfinite(err)
        return np.where(bad, 1e30, err)


def moment_start(problem, n_params):
    """Starting parameters from the lobe's spread about its average direction: a cosine
    scaled by (a, c) has E[x^2] = a^2 / 2 and E[y^2] = c^2 / 2 for small a and c."""
    w = problem.l_f / np.maximum(problem.l_pdf, 1e-300)
    w = np.where(np.isfinite(w), w, 0.0)
    w /= np.maximum(w.sum(axis=1, keepdims=True), 1e-300)
    local = np.einsum('bnk,bkj->bnj', problem.l, problem.frame)
    a = np.sqrt(2.0 * (w * local[..., 0] ** 2).sum(axis=1))
    c = np.sqrt(2.0 * (w * local[..., 1] ** 2).sum(axis=1))
    p = np.zeros((len(a), n_params))
    p[:, 0], p[:, 2] = np.clip(a, 1e-3, 1.5), np.clip(c, 1e-3, 1.5)
    return p


def nelder_mead(problem, x0, iters):
    """Vectorised Nelder-Mead over a batch of independent problems (standard coefficients
    1, 2, 0.5, 0.5), a fixed number of iterations. Steps scale with the matrix."""
    B, n = x0.shape
    simplex = np.repeat(x0[:, None, :], n + 1, axis=1)
    scale = np.maximum(np.abs(x0[:, 0]), np.abs(x0[:, 2]))
    for k in range(n):
        simplex[:, k + 1, k] += 0.1 * (np.abs(x0[:, k]) if k in (0, 2) else scale)
    fv = np.stack([problem.error(simplex[:, k]) for k in range(n + 1)], axis=1)
    rows = np.arange(B)
    for _ in range(iters):
        order = np.argsort(fv, axis=1)
        simplex = np.take_along_axis(simplex, order[:, :, None], axis=1)
        fv = np.take_along_axis(fv, order, axis=1)
        worst = simplex[:, -1]
        c = simplex[:, :-1].mean(axis=1)
        xr = 2.0 * c - worst
        fr = problem.error(xr)
        expand = fr < fv[:, 0]
        accept = (fr >= fv[:, 0]) & (fr < fv[:, -2])
        outside = (fr >= fv[:, -2]) & (fr < fv[:, -1])
        x2 = np.where(expand[:, None], 3.0 * c - 2.0 * worst,
                      np.where(outside[:, None], 0.5 * (c + xr), 0.5 * (c + worst)))
        f2 = problem.error(x2)
        new_x, new_f = worst.copy(), fv[:, -1].copy()
        take_e = expand & (f2 < fr)
        take_r = (expand & ~take_e) | accept | (outside & (f2 > fr) & False)
        take_oc = outside & (f2 <= fr)
        inside = ~(expand | accept | outside)
        take_ic = inside & (f2 < fv[:, -1])
        new_x[take_e], new_f[take_e] = x2[take_e], f2[take_e]
        new_x[take_r], new_f[take_r] = xr[take_r], fr[take_r]
        new_x[take_oc | take_ic], new_f[take_oc | take_ic] = x2[take_oc | take_ic], f2[take_oc | take_ic]
        simplex[:, -1], fv[:, -1] = new_x, new_f
        shrink = (outside & ~take_oc) | (inside & ~take_ic)
        if shrink.any():
            idx = np.nonzero(shrink)[0]
            sub = problem.sub(idx)
            best = simplex[idx, :1]
            simplex[idx, 1:] = best + 0.5 * (simplex[idx, 1:] - best)
            for k in range(1, n + 1):
                fv[idx, k] = sub.error(simplex[idx, k])
    best = np.argmin(fv, axis=1)
    return simplex[rows, best]


def better_start(problem, previous):
    """The neighbour's result or the moment estimate, whichever fits better now."""
    m = moment_start(problem, previous.shape[1])
    take = problem.error(m) < problem.error(previous)
    return np.where(take[:, None], m, previous)


def views(cos_t, phi):
    s = np.sqrt(np.maximum(1.0 - cos_t * cos_t, 0.0))
    return np.stack([s * np.cos(phi), s * np.sin(phi), cos_t], axis=-1)


def normalised_inverse(problem, p):
    _m, minv = problem.matrices(p)
    return minv / minv[:, 2:3, 2:3]


def fit_isotropic(make_lobe, size=ISO_SIZE, iters=60):
    """Returns the (size, size, 4) matrix table and (size, size, 2) magnitude table, [j, i]."""
    c = lutfile.texel_centres(size)
    mat = np.zeros((size, size, 4))
    mag = np.zeros((size, size, 2))
    p = np.tile([1.0, 0.0, 1.0], (size, 1))
    for i in range(size):  # normal to grazing; all roughness values together
        v = views(np.full(size, 1.0 - c[i] ** 2), np.zeros(size))
        prob = Problem(make_lobe(c), v, 16, 12)
        p = nelder_mead(prob, better_start(prob, p), iters)
        minv = normalised_inverse(prob, p)
        mat[:, i] = np.stack([minv[:, 0, 0], minv[:, 0, 2], minv[:, 1, 1], minv[:, 2, 0]], axis=1)
        mag[:, i] = np.stack([prob.mag, prob.fres], axis=1)
    return mat, mag


def fit_anisotropic(size=ANISO_SIZE, iters=100):
    """Returns lut[iy, ix, ip, it] (12 values) and mag[iy, ix, ip, it] (2 values)."""
    c = lutfile.texel_centres(size)
    alphas = c ** 2
    ix, iy, ip = np.meshgrid(np.arange(size), np.arange(size), np.arange(size), indexing='ij')
    keep = ix >= iy
    ix, iy, ip = ix[keep], iy[keep], ip[keep]
    lobe = GGX(alphas[ix], alphas[iy])
    phi = 0.5 * np.pi * c[ip]
    lut = np.zeros((size, size, size, size, 12))
    mag = np.zeros((size, size, size, size, 2))
    p = np.tile([1.0, 0.0, 1.0, 0.0, 0.0], (len(ix), 1))
    for it in range(size):
        v = views(np.full(len(ix), 1.0 - c[it] ** 2), phi)
        prob = Problem(lobe, v, 12, 10)
        p = nelder_mead(prob, better_start(prob, p), iters)
        minv = normalised_inverse(prob, p).reshape(-1, 9)
        lut[iy, ix, ip, it] = np.concatenate([minv[:, :8], prob.avg, prob.mag[:, None]], axis=1)
        mag[iy, ix, ip, it] = np.stack([prob.mag, prob.fres], axis=1)
    # Mirror: (ax, ay, phi) -> (ay, ax, pi/2 - phi) with the x and y axes swapped.
    swap = np.array([[0.0, 1.0, 0.0], [1.0, 0.0, 0.0], [0.0, 0.0, 1.0]])
    for a in range(size):
        for b in range(a + 1, size):
            for q in range(size):
                for it in range(size):
                    src = lut[a, b, size - 1 - q, it]
                    m2 = swap @ np.append(src[:8], 1.0).reshape(3, 3) @ swap
                    lut[b, a, q, it] = np.concatenate([m2.ravel()[:8], swap @ src[8:11], [src[11]]])
                    mag[b, a, q, it] = mag[a, b, size - 1 - q, it]
    return lut, mag


def write_iso(out_dir, prefix, mat, mag):
    folder = os.path.join(out_dir, 'texture', 'ltc')
    lutfile.write_dds(os.path.join(folder, prefix + 'Matrix.dds'), mat.astype(np.float32), 'RGBA32F')
    lutfile.write_dds(os.path.join(folder, prefix + 'MagnitudeFresnel.dds'), mag.astype(np.float32), 'RG32F')


def write_aniso(out_dir, lut, mag):
    folder = os.path.join(out_dir, 'texture', 'ltc')
    n = ANISO_SIZE
    # [iy, ix, ip, it] -> rows y = ix + 8 iy, columns x = it + 8 ip
    tex = lut.reshape(n * n, n * n, 12)
    for k in range(3):
        lutfile.write_dds(os.path.join(folder, 'AnisotropicLUT%d.dds' % (k + 1)),
                          tex[..., 4 * k:4 * k + 4].astype(np.float32), 'RGBA32F')
    halves = mag.reshape(-1, 2).astype('<f2').view('<u2').astype(np.uint32)
    words = (halves[:, 0] | (halves[:, 1] << 16)).astype('<u4')
    lutfile.write_atomic(os.path.join(folder, 'AnisotropicMagnitudeFresnel.bin'), words.tobytes())


def build(out_dir):
    t0 = time.time()
    write_iso(out_dir, 'IsotropicGGX', *fit_isotropic(lambda r: GGX(r * r, r * r)))
    t1 = time.time()
    write_iso(out_dir, 'Microfiber', *fit_isotropic(Sheen))
    t2 = time.time()
    write_aniso(out_dir, *fit_anisotropic())
    t3 = time.time()
    print('LTC fits: isotropic GGX %.1f s, microfiber %.1f s, anisotropic GGX %.1f s' % (t1 - t0, t2 - t1, t3 - t2))


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: gen_ltc.py OUT_DATA_DIR')
    build(sys.argv[1])
