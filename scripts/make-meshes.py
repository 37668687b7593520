#!/usr/bin/env python3
"""Writes the program's built-in preview meshes as OBJ text:

  data/mesh/square8x.obj                 a 2 x 2 square of 8 x 8 quads facing +Z (the
                                         material preview's camera looks at it head-on
                                         along -Z from 1.2 away, so it fills the view)
  data/mesh/ball.obj                     a sphere of radius 15.9, 48 segments and 24 rings
                                         (about 80 % of the view height at the material
                                         preview's camera: distance 50.51, 45 degrees)
  data/mesh/smartmaterial/smartmat.obj   a capsule (radius 60, height 130) standing on +Y
                                         (the smart-material preview's camera stands off
                                         2.8 times its mean extent and aims 12 below its
                                         centre: the whole shape shows, at 27 degrees)

With --maps FOLDER it writes the smart-material shape's five input maps (QIMG) into
FOLDER/smartmaterial/ instead: smartmat_ao, _curve, _normal, _normalobj, _thickness.

Every vertex carries a texture coordinate and a normal. The output is the same on
every run, so the files in the repository can be checked against it:
  scripts/make-meshes.py [output-folder]   (default: the repository's data/mesh)
"""

import math
import os
import struct
import sys


def fmt(x):
    text = "%.6f" % x
    return "0.000000" if text == "-0.000000" else text


def write_obj(path, name, positions, uvs, normals, quads):
    """quads: lists of vertex numbers (0-based) shared by position, uv and normal."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as out:
        out.write("# Lantrix built-in mesh, written by scripts/make-meshes.py\n")
        out.write("o %s\n" % name)
        for p in positions:
            out.write("v %s %s %s\n" % tuple(fmt(c) for c in p))
        for t in uvs:
            out.write("vt %s %s\n" % tuple(fmt(c) for c in t))
        for n in normals:
            out.write("vn %s %s %s\n" % tuple(fmt(c) for c in n))
        for face in quads:
            out.write("f " + " ".join("%d/%d/%d" % (i + 1, i + 1, i + 1) for i in face) + "\n")


def square(n=8, size=2.0):
    positions, uvs, normals, quads = [], [], [], []
    for j in range(n + 1):
        for i in range(n + 1):
            u, v = i / n, j / n
            positions.append(((u - 0.5) * size, (v - 0.5) * size, 0.0))
            uvs.append((u, v))
            normals.append((0.0, 0.0, 1.0))
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i
            quads.append([a, a + 1, a + n + 2, a + n + 1])
    return positions, uvs, normals, quads


def lathe(profile, segments):
    """profile: (radius, height, normal radial, normal y, v) from the bottom up."""
    positions, uvs, normals, quads = [], [], [], []
    for ring, (r, y, nr, ny, v) in enumerate(profile):
        for s in range(segments + 1):
            a = 2.0 * math.pi * s / segments
            c, sn = math.cos(a), math.sin(a)
            positions.append((r * c, y, -r * sn))
            normals.append((nr * c, ny, -nr * sn))
            uvs.append((s / segments, v))
    row = segments + 1
    for ring in range(len(profile) - 1):
        for s in range(segments):
            a = ring * row + s
            quads.append([a, a + 1, a + row + 1, a + row])
    return positions, uvs, normals, quads


def ball(segments=48, rings=24, radius=15.9):
    profile = []
    for k in range(rings + 1):
        theta = math.pi * k / rings - math.pi / 2
        profile.append((radius * math.cos(theta), radius * math.sin(theta), math.cos(theta), math.sin(theta),
                        k / rings))
    return lathe(profile, segments)


CAPSULE_RADIUS, CAPSULE_HEIGHT = 60.0, 130.0


def capsule_profile(cap_rings=12, radius=CAPSULE_RADIUS, height=CAPSULE_HEIGHT):
    """(radius, height, normal radial, normal y, v) from the bottom up."""
    half = height / 2 - radius
    profile = []
    for k in range(cap_rings + 1):
        theta = -math.pi / 2 + (math.pi / 2) * k / cap_rings
        profile.append((radius * math.cos(theta), radius * math.sin(theta) - half + height / 2,
                        math.cos(theta), math.sin(theta), 0.0))
    for k in range(cap_rings + 1):
        theta = (math.pi / 2) * k / cap_rings
        profile.append((radius * math.cos(theta), radius * math.sin(theta) + half + height / 2,
                        math.cos(theta), math.sin(theta), 0.0))
    lengths = [0.0]
    for a, b in zip(profile, profile[1:]):
        lengths.append(lengths[-1] + math.hypot(a[0] - b[0], a[1] - b[1]))
    return [(r, y, nr, ny, lengths[i] / lengths[-1]) for i, (r, y, nr, ny, _) in enumerate(profile)]


def capsule(segments=48):
    return lathe(capsule_profile(), segments)


def qimg_bgra(w, h, pixel):
    """A QIMG of format BGRA8 (code 0x0104), one face, one level, its one chunk stored as
    it is; pixel(x, y) gives (r, g, b) bytes, y counting from the bottom row, which the
    container holds first (as images hold their rows)."""
    rows = bytearray()
    for y in range(h):
        for x in range(w):
            r, g, b = pixel(x, y)
            rows += bytes((b, g, r, 255))
    header = b'QIMG' + struct.pack('<HHIIIHHI', 257, 0x0104, w, h, 1, 1, 1, h)
    return header + struct.pack('<IBB', len(rows), 0, 0) + bytes(rows)


def byte(x):
    return max(0, min(255, int(round(x * 255.0))))


def smartmat_maps(size=256):
    """The five input maps of the smart-material shape, texel by texel from the shape
    itself (a convex capsule: nothing occludes it, and every inward ray crosses its
    axis, so occlusion and thickness are exact without casting rays): ambient
    occlusion, curvature (0.5 flat, brighter where convex), a flat tangent-space
    normal map, object-space normals and thickness (the inward chord over the height).
    Texel (x, y) samples u = (x + 0.5) / size, v = (y + 0.5) / size; normals follow
    the mesh's rings, interpolated along the profile as its quads interpolate them."""
    profile = capsule_profile()
    cylinder = len(profile) // 2 - 1  # the segment between the two caps

    def at(v):
        for i in range(len(profile) - 1):
            if v <= profile[i + 1][4] or i == len(profile) - 2:
                a, b = profile[i], profile[i + 1]
                t = 0.0 if b[4] == a[4] else (v - a[4]) / (b[4] - a[4])
                nr, ny = a[2] + (b[2] - a[2]) * t, a[3] + (b[3] - a[3]) * t
                length = math.hypot(nr, ny) or 1.0
                return nr / length, ny / length, i == cylinder

    def normal_object(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        nr, ny, _ = at(v)
        angle = 2.0 * math.pi * u
        n = (nr * math.cos(angle), ny, -nr * math.sin(angle))
        return tuple(byte(c * 0.5 + 0.5) for c in n)

    def curvature(x, y):
        # Mean curvature times the radius: 1/2 on the cylinder, 1 on the caps.
        _, _, side = at((y + 0.5) / size)
        k = 0.5 if side else 1.0
        return (byte(0.5 + 0.25 * k),) * 3

    thickness = byte(2.0 * CAPSULE_RADIUS / CAPSULE_HEIGHT)
    return {
        'smartmat_ao.qimg': qimg_bgra(size, size, lambda x, y: (255, 255, 255)),
        'smartmat_curve.qimg': qimg_bgra(size, size, curvature),
        'smartmat_normal.qimg': qimg_bgra(size, size, lambda x, y: (128, 128, 255)),
        'smartmat_normalobj.qimg': qimg_bgra(size, size, normal_object),
        'smartmat_thickness.qimg': qimg_bgra(size, size, lambda x, y: (thickness,) * 3),
    }


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--maps":
        # The maps are binary: the build writes them beside the program.
        folder = os.path.join(sys.argv[2], "smartmaterial")
        os.makedirs(folder, exist_ok=True)
        for name, data in sorted(smartmat_maps().items()):
            path = os.path.join(folder, name)
            tmp = path + ".%d.tmp" % os.getpid()
            with open(tmp, "wb") as out:
                out.write(data)
            os.replace(tmp, path)
        return
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "mesh")
    write_obj(os.path.join(root, "square8x.obj"), "Square", *square())
    write_obj(os.path.join(root, "ball.obj"), "Ball", *ball())
    write_obj(os.path.join(root, "smartmaterial", "smartmat.obj"), "SmartMaterial", *capsule())


if __name__ == "__main__":
    main()
