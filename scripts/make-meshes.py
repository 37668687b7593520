#!/usr/bin/env python3
"""Writes the program's built-in preview meshes as OBJ text:

  data/mesh/square8x.obj                 a 2 x 2 square of 8 x 8 quads facing +Y
  data/mesh/ball.obj                     a sphere of radius 15.9, 48 segments and 24 rings
                                         (about 80 % of the view height at the material
                                         preview's camera: distance 50.51, 45 degrees)
  data/mesh/smartmaterial/smartmat.obj   a capsule (radius 60, height 130) standing on +Y
                                         (the smart-material preview's camera stands off
                                         2.8 times its mean extent and aims 12 below its
                                         centre: the whole shape shows, at 27 degrees)

Every vertex carries a texture coordinate and a normal. The output is the same on
every run, so the files in the repository can be checked against it:
  scripts/make-meshes.py [output-folder]   (default: the repository's data/mesh)
"""

import math
import os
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
            positions.append(((u - 0.5) * size, 0.0, (0.5 - v) * size))
            uvs.append((u, v))
            normals.append((0.0, 1.0, 0.0))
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


def capsule(segments=48, cap_rings=12, radius=60.0, height=130.0):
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
    profile = [(r, y, nr, ny, lengths[i] / lengths[-1]) for i, (r, y, nr, ny, _) in enumerate(profile)]
    return lathe(profile, segments)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "mesh")
    write_obj(os.path.join(root, "square8x.obj"), "Square", *square())
    write_obj(os.path.join(root, "ball.obj"), "Ball", *ball())
    write_obj(os.path.join(root, "smartmaterial", "smartmat.obj"), "SmartMaterial", *capsule())


if __name__ == "__main__":
    main()
