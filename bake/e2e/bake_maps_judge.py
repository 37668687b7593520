"""Judges the maps read from each texel's hit and the ID and layout maps, baked from the
fixtures through a bake project, against answers worked out from the fixtures alone:

  height, position, curvature  on sine_x (low quad under z = 0.05 sin 2 pi x)
  thickness                    on slab, slab2 and slab_x2 (thin < thick; twice the size, the same)
  material, object, UV island  on cube6 (six islands, two materials, three objects)
  wireframe                    on cube6: the lines lie on the low triangles' UV edges
  ambient occlusion            on bumpy_deep: the troughs darker than the crests

Each judge takes check(condition, what) and the maps folder."""
import math
import os
import re

import bake_judge
import gen_bake_fixtures

AMPLITUDE = 0.05
SINE_LOW = -0.06  # the sine fixture's low quad: under the lowest point by 0.01
HEIGHT_RANGE = (0.0, 0.12)

# cube6's islands: face i at column i % 3, row i // 3 of a 3 x 2 atlas, inset by the margin.
CUBE_MARGIN = 0.02
CUBE_MATERIAL = [0, 0, 0, 1, 1, 1]
CUBE_OBJECT = [0, 0, 1, 1, 2, 2]


def read(check, out, name):
    path = os.path.join(out, name)
    if not check(os.path.exists(path), name + ": written"):
        return None
    return bake_judge.read_map(path)


def inner_texels(width, height, border=2):
    for y in range(border, height - border):
        for x in range(border, width - border):
            yield x, y


def judge_height(check, out):
    loaded = read(check, out, "bake_sine_height_height.png")
    if not loaded:
        return
    width, height, rows = loaded
    inner, outer = HEIGHT_RANGE
    worst = 0.0
    for x, y in inner_texels(width, height):
        u, _ = bake_judge.texel_uv(x, y, width, height)
        distance = AMPLITUDE * math.sin(2 * math.pi * u) - SINE_LOW
        worst = max(worst, abs(rows[y][x][0] - (distance - inner) / (outer - inner)))
    # The high is a 256-step grid of the sine: its chords sag below the curve by < 1e-5.
    check(worst <= 0.004, "height: worst error %.4f against the sine's distance (<= 0.004)" % worst)


def judge_position(check, out):
    loaded = read(check, out, "bake_sine_position_position.png")
    if not loaded:
        return
    width, height, rows = loaded
    worst_x = worst_y = 0.0
    blue, sine = [], []
    for x, y in inner_texels(width, height):
        u, v = bake_judge.texel_uv(x, y, width, height)
        texel = rows[y][x]
        # The bounds run over x and y from 0 to 1 exactly (low and high share them).
        worst_x = max(worst_x, abs(texel[0] - u))
        worst_y = max(worst_y, abs(texel[1] - v))
        blue.append(texel[2])
        sine.append(math.sin(2 * math.pi * u))
    check(worst_x <= 0.004 and worst_y <= 0.004,
          "position: red follows x (worst %.4f), green y (worst %.4f) (<= 0.004)" % (worst_x, worst_y))
    r = bake_judge.correlation(blue, sine)
    check(r >= 0.999, "position: blue follows the sine's z, correlation %.4f (>= 0.999)" % r)


def judge_curvature(check, out):
    loaded = read(check, out, "bake_sine_curve_curve.png")
    if not loaded:
        return
    width, height, rows = loaded
    curve, want = [], []
    for x, y in inner_texels(width, height, 4):
        u, _ = bake_judge.texel_uv(x, y, width, height)
        curve.append(rows[y][x][0] - 0.5)
        # z'' = -A k^2 sin(k x): the crests (sin > 0) are convex, which the map lifts.
        want.append(math.sin(2 * math.pi * u))
    r = bake_judge.correlation(curve, want)
    check(r >= 0.95, "curvature: follows the sine's bend, correlation %.4f (>= 0.95), convex crests light" % r)


def centre_mean(rows, width, height, share=0.5):
    """The red channel's mean over the map's middle share (away from the slab's sides)."""
    lo, hi = int(width * (1 - share) / 2), int(width * (1 + share) / 2)
    values = [rows[y][x][0] for y in range(lo, hi) for x in range(lo, hi)]
    return sum(values) / len(values)


def judge_thickness(check, out):
    means = {}
    for case in ("slab", "slab2", "slab_x2"):
        loaded = read(check, out, "bake_%s_thick_thickness.png" % case)
        if loaded:
            means[case] = centre_mean(loaded[2], loaded[0], loaded[1])
    if len(means) < 3:
        return
    check(0.0 < means["slab"] < means["slab2"] - 0.05,
          "thickness: the 0.1 slab (%.3f) reads thinner than the 0.3 slab (%.3f)" % (means["slab"], means["slab2"]))
    # The map measures against the bake's extent, so the same slab twice as large reads the same.
    check(abs(means["slab"] - means["slab_x2"]) <= 0.03,
          "thickness: the slab twice as large reads %.3f against %.3f (within 0.03)" % (means["slab_x2"],
                                                                                        means["slab"]))


def cube_island(i, width, height, inset=3):
    """The texels well inside face i's island (away from its edges and the dilation)."""
    col, row = i % 3, i // 3
    u0, v0 = col / 3 + CUBE_MARGIN, row / 2 + CUBE_MARGIN
    u1, v1 = u0 + 1 / 3 - 2 * CUBE_MARGIN, v0 + 0.5 - 2 * CUBE_MARGIN
    for y in range(height):
        for x in range(width):
            u, v = bake_judge.texel_uv(x, y, width, height)
            if u0 * width + inset < u * width < u1 * width - inset and v0 * height + inset < v * height < \
                    v1 * height - inset:
                yield x, y


def island_colours(rows, width, height):
    """Per island: the set of its inner texels' colours, rounded to 8 bits."""
    result = []
    for i in range(6):
        result.append({tuple(round(c * 255) for c in rows[y][x][:3]) for x, y in cube_island(i, width, height)})
    return result


def judge_ids(check, out):
    for suffix, owner, what in (("matid", CUBE_MATERIAL, "material"), ("objid", CUBE_OBJECT, "object"),
                                ("uvisland", list(range(6)), "UV island")):
        loaded = read(check, out, "bake_cube6_ids_%s.png" % suffix)
        if not loaded:
            continue
        width, height, rows = loaded
        colours = island_colours(rows, width, height)
        check(all(len(c) == 1 for c in colours), "%s ID: each island one colour (%s)" % (
            what, [len(c) for c in colours]))
        if not all(len(c) == 1 for c in colours):
            continue
        flat = [next(iter(c)) for c in colours]
        same = all((flat[a] == flat[b]) == (owner[a] == owner[b]) for a in range(6) for b in range(6))
        check(same, "%s ID: islands share a colour exactly when they share a %s (%s)" % (what, what, flat))
        if suffix == "uvisland":
            judge_svg(check, out, set(flat))


def judge_svg(check, out, colours):
    path = os.path.join(out, "bake_cube6_ids_uvisland.svg")
    if not check(os.path.exists(path), "UV island SVG: written"):
        return
    with open(path, encoding="utf-8") as f:
        svg = f.read()
    fills = re.findall(r'<path style="fill: #([0-9A-Fa-f]{6});"', svg)
    check(len(fills) == 6, "UV island SVG: %d island paths (6)" % len(fills))
    listed = [tuple(int(f[k:k + 2], 16) for k in (0, 2, 4)) for f in fills]
    # The file's hex digits cut the hue's channels down where the map rounds them: one step apart at most.
    matched = all(any(max(abs(a - b) for a, b in zip(fill, c)) <= 1 for c in colours) for fill in listed)
    check(matched and len(set(listed)) == len(colours),
          "UV island SVG: the paths' fills are the map's island colours (%s)" % listed)


def segment_distance(p, a, b):
    ax, ay = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, ((p[0] - a[0]) * ax + (p[1] - a[1]) * ay) / (ax * ax + ay * ay)))
    return math.hypot(p[0] - a[0] - t * ax, p[1] - a[1] - t * ay)


def cube_edges(width, height):
    """The low triangles' edges in texel units (y down, as the map's rows run)."""
    edges = []
    for i in range(6):
        col, row = i % 3, i // 3
        u0, v0 = col / 3 + CUBE_MARGIN, row / 2 + CUBE_MARGIN
        u1, v1 = u0 + 1 / 3 - 2 * CUBE_MARGIN, v0 + 0.5 - 2 * CUBE_MARGIN
        corners = [(u * width, (1 - v) * height) for u, v in ((u0, v0), (u1, v0), (u1, v1), (u0, v1))]
        edges += [(corners[k], corners[(k + 1) % 4]) for k in range(4)]
        edges.append((corners[0], corners[2]))  # the quad's two triangles share its diagonal
    return edges


def judge_wireframe(check, out):
    loaded = read(check, out, "bake_cube6_wire_wireframe.png")
    if not loaded:
        return
    width, height, rows = loaded
    edges = cube_edges(width, height)
    on_line = lit_on_line = lit = lit_near = 0
    for y in range(height):
        for x in range(width):
            d = min(segment_distance((x + 0.5, y + 0.5), a, b) for a, b in edges)
            bright = max(rows[y][x][:3]) > 0.5
            if d <= 0.3:
                on_line += 1
                lit_on_line += bright
            if bright:
                lit += 1
                # A line one texel wide covers texels up to 1/2 + 1/sqrt 2 from its axis.
                lit_near += d <= 1.25
    recall = lit_on_line / max(1, on_line)
    precision = lit_near / max(1, lit)
    check(recall >= 0.95, "wireframe: %.3f of the texels on an edge are lit (>= 0.95)" % recall)
    check(lit > 0 and precision >= 0.98, "wireframe: %.3f of %d lit texels lie on an edge (>= 0.98)" % (
        precision, lit))


def judge_bumpy_ao(check, out):
    loaded = read(check, out, "bake_bumpy_deep_ao_ao.png")
    if not loaded:
        return
    width, height, rows = loaded
    ao, radius = [], []
    for y in range(height):
        for x in range(width):
            u, v = bake_judge.texel_uv(x, y, width, height)
            if v < 1 / 12 or v > 11 / 12:
                continue  # the poles' rows fold to single triangles
            p = bake_judge.uv_sphere_point(u, v)
            length = math.sqrt(sum(c * c for c in p))
            ao.append(rows[y][x][0])
            radius.append(gen_bake_fixtures.bump([c / length for c in p], gen_bake_fixtures.DEEP_BUMPS))
    mean = sum(ao) / len(ao)
    check(0.3 < mean < 0.95, "bumpy AO: mean %.3f, the deep bumps hide part of the sky (0.3 .. 0.95)" % mean)
    r = bake_judge.correlation(ao, radius)
    check(r >= 0.6, "bumpy AO: follows the bumps' height, correlation %.3f (>= 0.6)" % r)


def jobs(models, out, size):
    """The bake jobs these judges read, by case name."""
    sine = {"target": {"minOffset": 0.0, "maxOffset": 0.12}}
    surface = {"target": {"minOffset": 0.0, "maxOffset": 0.02}}
    table = {
        "sine_height": ("sine_x", {"Height": {"innerDistance": HEIGHT_RANGE[0], "outerDistance": HEIGHT_RANGE[1],
                                              "dither": False}}, sine),
        "sine_position": ("sine_x", {"Position": {"normalization": "Bounding Box"}}, sine),
        "sine_curve": ("sine_x", {"Curvature": {"strength": 4.0, "dither": False}}, sine),
        # Thickness is judged by the mean over the map's middle: 128 x 128 texels will do.
        "slab_thick": ("slab", {"Thickness": {"rayCount": 64, "dither": False}}, dict(surface, size=128)),
        "slab2_thick": ("slab2", {"Thickness": {"rayCount": 64, "dither": False}}, dict(surface, size=128)),
        "slab_x2_thick": ("slab_x2", {"Thickness": {"rayCount": 64, "dither": False}},
                          {"target": {"minOffset": 0.0, "maxOffset": 0.04}, "size": 128}),
        "cube6_ids": ("cube6", {"Material ID": {}, "Object ID": {}, "UV Island": {"enableSVGUVIsland": True}},
                      surface),
        "cube6_wire": ("cube6", {"Wireframe": {"wireframeColor": [1.0, 1.0, 1.0], "lineThickness": 1.0}}, surface),
        "bumpy_deep_ao": ("bumpy_deep", {"Ambient Occlusion": {"rayCount": 64, "searchDistance": 0.0,
                                                              "twoSided": False, "dither": False}},
                          {"target": {"minOffset": 0.0, "maxOffset": 0.5}, "size": 128}),
    }
    result = {}
    for case, (model, maps, extra) in table.items():
        job = {"model": models[model], "output": os.path.join(out, "bake_%s.png" % case), "size": size, "bits": 16,
               "samples": 1, "maps": maps}
        job.update(extra)
        result[case] = job
    return result


# Fixtures these judges bake, with their icosphere level (a small one keeps the run short).
MODELS = {"sine_x": 6, "slab": 6, "slab2": 6, "slab_x2": 6, "cube6": 6, "bumpy_deep": 5}
JUDGES = (judge_height, judge_position, judge_curvature, judge_thickness, judge_ids, judge_wireframe,
          judge_bumpy_ao)
