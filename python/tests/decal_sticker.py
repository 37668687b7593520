"""A decal laid as a sticker on a cylinder: it lands centred where it was placed and
covers the arc length of its box round the curve, however far round the box reaches."""
import math
import os

import harness
import qorv

# Circumference and height 4, so one unit of surface is 64 texels both ways on a
# 256 x 256 map; the point facing +z is at u = 0.5, the middle row at v = 0.5.
CIRCUMFERENCE, HEIGHT, SIDE = 4.0, 4.0, 256
RADIUS = CIRCUMFERENCE / (2.0 * math.pi)
ROUND, ALONG = 256, 64
TEXELS_PER_UNIT = SIDE / CIRCUMFERENCE


def row_of(height):
    """The map row of a height on the cylinder (rows run down from v = 1)."""
    return int((0.5 - height / HEIGHT) * SIDE)


def write_cylinder(path):
    lines = []
    for j in range(ALONG + 1):
        for i in range(ROUND + 1):
            theta = 2.0 * math.pi * i / ROUND
            y = HEIGHT * (j / ALONG - 0.5)
            lines.append("v %.6f %.6f %.6f" % (RADIUS * math.sin(theta), y, -RADIUS * math.cos(theta)))
            lines.append("vt %.6f %.6f" % (i / ROUND, j / ALONG))
    for j in range(ALONG):
        for i in range(ROUND):
            a = j * (ROUND + 1) + i + 1
            b, c, d = a + 1, a + ROUND + 1, a + ROUND + 2
            lines.append("f %d/%d %d/%d %d/%d" % (a, a, c, c, b, b))
            lines.append("f %d/%d %d/%d %d/%d" % (b, b, c, c, d, d))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def first_material(obj):
    material = getattr(obj, "material", None)
    if material is not None:
        return material
    for child in obj.getChildren():
        found = first_material(child)
        if found is not None:
            return found
    return None


def is_red(px):
    return px[0] > 200 and px[1] < 60


def red_span(rows, channels, fixed, along_row):
    """The first and last red texel of row (along_row) or column `fixed`, and their count."""
    red = []
    for k in range(SIDE):
        x, y = (k, fixed) if along_row else (fixed, k)
        if is_red(rows[y][x * channels:(x + 1) * channels]):
            red.append(k)
    return (red[0], red[-1], len(red)) if red else (None, None, 0)


def lay(c, root, name, mesh, height, box):
    tp = qorv.TextureProjectObject(name)
    tp.addProjectMap("Albedo")
    tp.addLinkedMaterial(first_material(mesh))
    tp.projectWidth = SIDE
    tp.projectHeight = SIDE
    ground = tp.addLayer("Fill")
    ground.maps.albedo["channel"].color = [0.0, 0.0, 0.0]
    decal = tp.addLayer("Decal")
    decal.maps.albedo["channel"].color = [1.0, 0.0, 0.0]
    p = decal.projection
    p.projectionMethod = "decal_sticker"
    p.position = [0.0, height, RADIUS]
    p.scale = [box, box, 1.0]
    n = tp.getOutputMapCount()
    tp.addOutputMap(name, type="RGB", format="PNG", bitrate=8, rgb="Albedo")
    folder = os.path.join(root, name)
    tp.outputPath = folder
    tp.recomposite()
    tp.exportOutputMap(n)
    files = sorted(f for f in os.listdir(folder) if f.endswith(".png")) if os.path.isdir(folder) else []
    c.eq(name + ": one file", len(files), 1)
    if not files:
        return None
    rows, size, channels = harness.png_rows(os.path.join(folder, files[0]))
    c.eq(name + ": size", size, (SIDE, SIDE))
    row = row_of(height)
    red = sum(1 for y in range(SIDE) for x in range(SIDE) if is_red(rows[y][x * channels:(x + 1) * channels]))
    return red_span(rows, channels, row, True), red_span(rows, channels, SIDE // 2, False), row, red


def main(c):
    root = os.environ["TEST_ROOT"]
    path = os.path.join(root, "cylinder.obj")
    write_cylinder(path)
    qorv.getPreferences().importModelsAsReferences = False
    mesh = qorv.importModel(path)
    # A box of 2 reaches a quarter of the way round each side, where a box cast straight
    # down would only graze the sides; placed off the middle it is centred off it too.
    for name, height, box in [("middle", 0.0, 1.0), ("wide-high", 0.5, 2.0)]:
        spans = lay(c, root, name, mesh, height, box)
        if spans is None:
            continue
        round_span, along_span, row, red = spans
        texels = box * TEXELS_PER_UNIT
        # The whole square, give or take a texel round its border: no hole in it.
        c.true("%s: %s red texels, want %.0f" % (name, red, texels * texels), abs(red - texels * texels) <= 4 * texels)
        for what, (first, last, count), centre in [("round", round_span, SIDE / 2), ("along", along_span, row + 0.5)]:
            c.true("%s %s: %s texels, want %.1f" % (name, what, count, texels), abs(count - texels) <= 2.0,
                   (first, last))
            if count:
                c.true("%s %s: centred" % (name, what), abs(0.5 * (first + last + 1) - centre) <= 1.0,
                       (first, last, centre))


harness.run(main)
