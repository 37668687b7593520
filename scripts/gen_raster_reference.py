#!/usr/bin/python3
"""Reference images of the raster renderer tests, by ray casting with numpy:
gen_raster_reference.py OUT

Writes OUT, one line per case: a name, the image size N, then N x N integers, rows from
the bottom (as the device reads them back), each pixel classified at its centre:

  shadow  plane + sphere + omni light: 0 background, 1 plane lit, 2 plane shadowed by the
          sphere, 3 sphere (facing the light), 4 sphere (facing away)
  lambert sphere under a directional light: -1 background, else round(1e6 * max(0, n . l))

The scenes here must match scene/SceneRenderRaster_test.cpp.
"""

import sys

import numpy as np

N = 128
FOV = 45.0


def camera_rays(eye, target):
    eye = np.asarray(eye, dtype=np.float64)
    forward = np.asarray(target, dtype=np.float64) - eye
    forward /= np.linalg.norm(forward)
    right = np.cross(forward, [0.0, 1.0, 0.0])
    right /= np.linalg.norm(right)
    up = np.cross(right, forward)
    t = np.tan(np.radians(FOV) / 2.0)
    c = (np.arange(N) + 0.5) / N * 2.0 - 1.0
    x, y = np.meshgrid(c * t, c * t)  # y grows with the row index: rows from the bottom
    d = x[..., None] * right + y[..., None] * up + forward
    return eye, d / np.linalg.norm(d, axis=-1, keepdims=True)


def hit_sphere(origin, d, centre, radius):
    oc = origin - centre
    b = np.einsum("...k,...k", d, oc)
    c = np.einsum("...k,...k", oc, oc) - radius * radius
    disc = b * b - c
    t = -b - np.sqrt(np.maximum(disc, 0.0))
    return np.where((disc >= 0.0) & (t > 1e-9), t, np.inf)


def shadow_case():
    centre = np.array([0.0, 1.2, 0.0])
    radius = 1.0
    light = np.array([0.4, 4.0, 0.3])
    eye, d = camera_rays([0.0, 6.0, 7.0], [0.0, 0.0, 0.0])
    t_sphere = hit_sphere(eye, d, centre, radius)
    t_plane = np.where(d[..., 1] < 0.0, -eye[1] / np.where(d[..., 1] < 0.0, d[..., 1], -1.0), np.inf)
    half = 4.0  # the plane is 8 x 8 about the origin
    p = eye + d * t_plane[..., None]
    on_plane = np.isfinite(t_plane) & (np.abs(p[..., 0]) <= half) & (np.abs(p[..., 2]) <= half)
    out = np.zeros((N, N), dtype=np.int64)
    plane_first = on_plane & (t_plane < t_sphere)
    to_light = light - p
    dist = np.linalg.norm(to_light, axis=-1)
    occluded = hit_sphere(p, to_light / dist[..., None], centre, radius) < dist
    out[plane_first & ~occluded] = 1
    out[plane_first & occluded] = 2
    sphere_first = np.isfinite(t_sphere) & (t_sphere <= t_plane)
    s = eye + d * t_sphere[..., None]
    n = (s - centre) / radius
    facing = np.einsum("...k,...k", n, light - s) > 0.0
    out[sphere_first & facing] = 3
    out[sphere_first & ~facing] = 4
    return out


def lambert_case():
    centre = np.array([0.0, 0.0, 0.0])
    l = np.array([1.0, 1.0, 1.0]) / np.sqrt(3.0)
    eye, d = camera_rays([0.0, 0.0, 3.5], [0.0, 0.0, 0.0])
    t = hit_sphere(eye, d, centre, 1.0)
    s = eye + d * t[..., None]
    ndl = np.maximum(np.einsum("...k,k", s - centre, l), 0.0)
    return np.where(np.isfinite(t), np.round(ndl * 1e6), -1).astype(np.int64)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    lines = []
    for name, image in (("shadow", shadow_case()), ("lambert", lambert_case())):
        lines.append("%s %d %s" % (name, N, " ".join(str(v) for v in image.reshape(-1))))
    tmp = sys.argv[1] + ".part"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    import os
    os.replace(tmp, sys.argv[1])


if __name__ == "__main__":
    main()
