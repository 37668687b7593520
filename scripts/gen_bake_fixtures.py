#!/usr/bin/env python3
"""Writes the bake fixtures as OBJ files, each holding `<case>_low` (the mesh baked onto)
and `<case>_high` (the detail baked from), so that loading the file into a bake project
pairs them by name. Every case has an answer that can be worked out without the baker:

  sine_x, sine_y   low: the quad [0,1]^2 under the high, UV = xy. high: a 256 x 256 grid of
                   z = 0.05 sin(2 pi x) (or y), carrying its exact normals.
  sine_mirror      sine_x with the low quad's u mirrored (u = 1 - x).
  sphere           low: a 24 x 12 UV sphere of radius 1; high: an icosphere (level 5,
                   20 * 4^5 triangles) with radial normals.
  boxplane         low: the plane [-2,2]^2, UV [0,1]^2; high: the same plane and a box over
                   [-0.5,0.5]^2 from z = 0.5 to 1, floating above it.
  slab, slab2      low: the top of a slab; high: a closed slab 0.1 (slab) or 0.3 (slab2)
                   thick whose top is the low. slab_x2 is slab with both sides doubled in
                   size (the same bake, in other units).
  cube6            six unit-cube faces as six UV islands, two materials, three low objects
                   (two faces each) in two groups; the high copies the low, each low face
                   LOW_DROP inside its high one.
  bumpy            low: the UV sphere at radius 0.95; high: an icosphere with 3 % bumps (level 6 by
                   default, --level 8 gives the 1.31 M triangles of the benchmark).
  bumpy_deep       bumpy with 20 % bumps (low at radius 0.78): their troughs hide much of the
                   sky, where 3 % bumps hide next to none.

  scripts/gen_bake_fixtures.py FOLDER [CASE ...] [--level N]
The output is the same on every run.
"""

import math
import os
import sys

CASES = ["sine_x", "sine_y", "sine_mirror", "sphere", "boxplane", "slab", "slab2", "slab_x2", "cube6", "bumpy",
         "bumpy_deep"]


# The baker's rays run from the offset range's outer end down to the low surface, never
# below it: each low mesh sits a little under the high surface it faces (by LOW_DROP, or
# under the lowest point of the sine), so that every texel finds its source.
LOW_DROP = 0.01


def fmt(x):
    text = "%.7g" % x
    return "0" if text == "-0" else text


class Obj:
    """OBJ text with one global vertex, uv and normal list; objects add faces to it."""

    def __init__(self):
        self.lines = []
        self.nv = self.nt = self.nn = 0

    def object(self, name, material=None):
        self.lines.append("o %s\n" % name)
        if material:
            self.lines.append("usemtl %s\n" % material)

    def material(self, name):
        self.lines.append("usemtl %s\n" % name)

    def mesh(self, positions, faces, uvs=None, normals=None, weld=False):
        """faces: tuples of 0-based indices into this mesh's own lists (shared by all three).
        weld: corners at the same written position share one "v" line (UV seams stay
        split by their "vt"), so that readers that weld by position see one surface."""
        base_v, base_t, base_n = self.nv, self.nt, self.nn
        out = self.lines
        texts = ["v %s %s %s\n" % (fmt(p[0]), fmt(p[1]), fmt(p[2])) for p in positions]
        slot = list(range(len(positions)))
        if weld:
            first, unique = {}, []
            for i, text in enumerate(texts):
                if text not in first:
                    first[text] = len(unique)
                    unique.append(text)
                slot[i] = first[text]
            texts = unique
        out.extend(texts)
        self.nv += len(texts)
        if uvs:
            out.extend("vt %s %s\n" % (fmt(t[0]), fmt(t[1])) for t in uvs)
            self.nt += len(uvs)
        if normals:
            out.extend("vn %s %s %s\n" % (fmt(n[0]), fmt(n[1]), fmt(n[2])) for n in normals)
            self.nn += len(normals)
        for f in faces:
            parts = []
            for i in f:
                v = str(base_v + slot[i] + 1)
                t = str(base_t + i + 1) if uvs else ""
                n = str(base_n + i + 1) if normals else ""
                parts.append(v + ("/" + t if t or n else "") + ("/" + n if n else ""))
            out.append("f " + " ".join(parts) + "\n")

    def write(self, path):
        with open(path, "w", newline="\n") as f:
            f.write("# Lantrix bake fixture, written by scripts/gen_bake_fixtures.py\n")
            f.writelines(self.lines)


def normalize(v):
    length = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    return (v[0] / length, v[1] / length, v[2] / length)


def grid(nx, ny, point, normal=None, uv=None):
    """An nx x ny grid of quads as triangles; point(s, t) for s, t in [0, 1]."""
    positions, normals, uvs, faces = [], [], [], []
    for j in range(ny + 1):
        for i in range(nx + 1):
            s, t = i / nx, j / ny
            positions.append(point(s, t))
            if normal:
                normals.append(normal(s, t))
            if uv:
                uvs.append(uv(s, t))
    for j in range(ny):
        for i in range(nx):
            a = j * (nx + 1) + i
            b, c, d = a + 1, a + nx + 2, a + nx + 1
            faces += [(a, b, c), (a, c, d)]
    return positions, faces, (uvs or None), (normals or None)


def low_quad(obj, name, mirror=False, z=0.0):
    obj.object(name)
    obj.mesh(*grid(1, 1, lambda s, t: (s, t, z), lambda s, t: (0, 0, 1),
                   lambda s, t: ((1 - s) if mirror else s, t)))


def sine(axis, mirror=False):
    """z = A sin(2 pi x) along one axis; the normal is (-dz/dx, 0, 1) normalised."""
    amplitude, k = 0.05, 2 * math.pi

    def height(s, t):
        return amplitude * math.sin(k * (s if axis == 0 else t))

    def normal(s, t):
        slope = amplitude * k * math.cos(k * (s if axis == 0 else t))
        return normalize((-slope, 0, 1) if axis == 0 else (0, -slope, 1))

    def build(obj, case):
        low_quad(obj, case + "_low", mirror, -LOW_DROP - amplitude)
        obj.object(case + "_high")
        obj.mesh(*grid(256, 256, lambda s, t: (s, t, height(s, t)), normal))
    return build


def icosphere(level, radius=lambda d: 1.0):
    """Positions, faces and normals of a subdivided icosahedron; radius(direction) shapes it.
    Normals are radial for the plain sphere and averaged from the faces otherwise."""
    p = (1 + math.sqrt(5)) / 2
    verts = [normalize(v) for v in [(-1, p, 0), (1, p, 0), (-1, -p, 0), (1, -p, 0), (0, -1, p), (0, 1, p),
                                    (0, -1, -p), (0, 1, -p), (p, 0, -1), (p, 0, 1), (-p, 0, -1), (-p, 0, 1)]]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2),
             (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11),
             (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    for _ in range(level):
        cache, next_faces = {}, []

        def mid(a, b):
            key = (a, b) if a < b else (b, a)
            if key not in cache:
                va, vb = verts[a], verts[b]
                verts.append(normalize(((va[0] + vb[0]) / 2, (va[1] + vb[1]) / 2, (va[2] + vb[2]) / 2)))
                cache[key] = len(verts) - 1
            return cache[key]
        for a, b, c in faces:
            ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
            next_faces += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        faces = next_faces
    positions = [tuple(c * radius(v) for c in v) for v in verts]
    normals = [[0.0, 0.0, 0.0] for _ in positions]
    for a, b, c in faces:
        pa, pb, pc = positions[a], positions[b], positions[c]
        e1 = (pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2])
        e2 = (pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2])
        n = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0])
        for i in (a, b, c):
            normals[i][0] += n[0]
            normals[i][1] += n[1]
            normals[i][2] += n[2]
    return positions, faces, [normalize(n) for n in normals]


def uv_sphere(obj, name, segments=24, rings=12, radius=1.0):
    """Radius 1, u around z from +x, v from the south pole (0) to the north (1); the seam
    and the poles carry their own vertices so that every triangle's UVs are in one piece."""
    def point(s, t):
        theta, phi = 2 * math.pi * s, math.pi * (t - 0.5)
        return (math.cos(phi) * math.cos(theta), math.cos(phi) * math.sin(theta), math.sin(phi))
    positions, faces, uvs, normals = grid(segments, rings, point, point, lambda s, t: (s, t))
    positions = [tuple(c * radius for c in p) for p in positions]
    # Quads at the poles fold to triangles: drop the one of each pair that has no area.
    kept = []
    for f in faces:
        a, b, c = (positions[i] for i in f)
        e1 = [b[k] - a[k] for k in range(3)]
        e2 = [c[k] - a[k] for k in range(3)]
        cross = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0])
        if sum(x * x for x in cross) > 1e-14:
            kept.append(f)
    obj.object(name)
    obj.mesh(positions, kept, uvs, normals, weld=True)


def sphere(obj, case):
    uv_sphere(obj, case + "_low")
    positions, faces, _ = icosphere(5)
    obj.object(case + "_high")
    obj.mesh(positions, faces, None, positions)


def bump(d, amplitude=0.03):
    """A smooth field of a few dozen bumps over the sphere, 3 % high by default."""
    return 1.0 + amplitude * (math.sin(7 * d[0] + 1.3) * math.sin(6 * d[1] + 0.4) * math.sin(5 * d[2] + 2.1))


DEEP_BUMPS = 0.2


def bumpy(level, amplitude=0.03):
    def build(obj, case):
        uv_sphere(obj, case + "_low", radius=1.0 - amplitude - 0.02)
        positions, faces, normals = icosphere(level, lambda d: bump(d, amplitude))
        obj.object(case + "_high")
        obj.mesh(positions, faces, None, normals)
    return build


def box(x0, x1, y0, y1, z0, z1):
    """Closed box as triangles with flat normals (each face its own four vertices)."""
    positions, normals, faces = [], [], []
    corners = [(x, y, z) for z in (z0, z1) for y in (y0, y1) for x in (x0, x1)]
    quads = [((0, 2, 3, 1), (0, 0, -1)), ((4, 5, 7, 6), (0, 0, 1)), ((0, 1, 5, 4), (0, -1, 0)),
             ((2, 6, 7, 3), (0, 1, 0)), ((0, 4, 6, 2), (-1, 0, 0)), ((1, 3, 7, 5), (1, 0, 0))]
    for quad, n in quads:
        base = len(positions)
        positions += [corners[i] for i in quad]
        normals += [n] * 4
        faces += [(base, base + 1, base + 2), (base, base + 2, base + 3)]
    return positions, faces, None, normals


def boxplane(obj, case):
    def plane(s, t):
        return (4 * s - 2, 4 * t - 2, 0.0)
    obj.object(case + "_low")
    obj.mesh(*grid(1, 1, lambda s, t: (4 * s - 2, 4 * t - 2, -LOW_DROP), lambda s, t: (0, 0, 1), lambda s, t: (s, t)))
    obj.object(case + "_high")
    positions, faces, _, normals = grid(16, 16, plane, lambda s, t: (0, 0, 1))
    bx = box(-0.5, 0.5, -0.5, 0.5, 0.5, 1.0)
    n = len(positions)
    obj.mesh(positions + bx[0], faces + [tuple(i + n for i in f) for f in bx[1]], None, normals + bx[3])


def slab(thickness, scale=1.0):
    def build(obj, case):
        low_quad_scaled = grid(1, 1, lambda s, t: (s * scale, t * scale, -LOW_DROP * scale), lambda s, t: (0, 0, 1),
                               lambda s, t: (s, t))
        obj.object(case + "_low")
        obj.mesh(*low_quad_scaled)
        obj.object(case + "_high")
        obj.mesh(*box(0, scale, 0, scale, -thickness * scale, 0.0))
    return build


def cube6(obj, case):
    """Faces of the unit cube laid out as six islands in a 3 x 2 atlas; faces 0-2 use
    material A, 3-5 material B; objects 1-3 hold two faces each."""
    quads = [((0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)), ((0, 0, 0), (0, 1, 0), (1, 1, 0), (1, 0, 0)),
             ((0, 0, 0), (1, 0, 0), (1, 0, 1), (0, 0, 1)), ((0, 1, 0), (0, 1, 1), (1, 1, 1), (1, 1, 0)),
             ((0, 0, 0), (0, 0, 1), (0, 1, 1), (0, 1, 0)), ((1, 0, 0), (1, 1, 0), (1, 1, 1), (1, 0, 1))]
    margin = 0.02

    def face(i, drop):
        q = quads[i]
        e1 = [q[1][k] - q[0][k] for k in range(3)]
        e2 = [q[3][k] - q[0][k] for k in range(3)]
        n = normalize((e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]))
        q = [tuple(c[k] - drop * n[k] for k in range(3)) for c in q]
        col, row = i % 3, i // 3
        u0, v0 = col / 3 + margin, row / 2 + margin
        du, dv = 1 / 3 - 2 * margin, 1 / 2 - 2 * margin
        uvs = [(u0, v0), (u0 + du, v0), (u0 + du, v0 + dv), (u0, v0 + dv)]
        return list(q), [(0, 1, 2), (0, 2, 3)], uvs, [n] * 4
    for side in ("low", "high"):
        for o in range(3):
            obj.object("%s%d_%s" % (case, o + 1, side))
            for i in (2 * o, 2 * o + 1):
                obj.material("cube6_A" if i < 3 else "cube6_B")
                # The low faces sit LOW_DROP inside the high ones, so that rays find them.
                obj.mesh(*face(i, LOW_DROP if side == "low" else 0.0))


def builders(level):
    return {"sine_x": sine(0), "sine_y": sine(1), "sine_mirror": sine(0, mirror=True), "sphere": sphere,
            "boxplane": boxplane, "slab": slab(0.1), "slab2": slab(0.3), "slab_x2": slab(0.1, 2.0), "cube6": cube6,
            "bumpy": bumpy(level), "bumpy_deep": bumpy(level, DEEP_BUMPS)}


def write(folder, case, level=6):
    """Writes FOLDER/bake_<case>.obj and returns its path."""
    obj = Obj()
    builders(level)[case](obj, case)
    path = os.path.join(folder, "bake_%s.obj" % case)
    obj.write(path)
    return path


def main(argv):
    level = 6
    if "--level" in argv:
        i = argv.index("--level")
        level = int(argv[i + 1])
        del argv[i:i + 2]
    if not argv:
        print(__doc__)
        return 2
    folder, cases = argv[0], argv[1:] or CASES
    os.makedirs(folder, exist_ok=True)
    for case in cases:
        if case not in CASES:
            print("unknown case %s (cases: %s)" % (case, ", ".join(CASES)), file=sys.stderr)
            return 2
        print(write(folder, case, level))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
