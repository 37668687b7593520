"""What the bake checks and the comparison benchmark share: maps read as floats, the
answers the fixtures have in closed form, and the figures maps are judged by."""
import math
import subprocess


def read_map(path, step=1):
    """(width, height, rows of (r, g, b, a) floats in 0..1), rows from the top. Every
    step-th texel on both axes is kept (big maps are judged on a sample)."""
    probe = subprocess.run(["convert", path, "-format", "%w %h", "info:"], capture_output=True, text=True,
                           timeout=120, check=True).stdout.split()
    width, height = int(probe[0]), int(probe[1])
    raw = subprocess.run(["convert", path, "-depth", "16", "-endian", "MSB", "rgba:-"], capture_output=True,
                         timeout=600, check=True).stdout
    if len(raw) != width * height * 8:
        raise ValueError("%s: %d bytes of texels for %d x %d" % (path, len(raw), width, height))
    rows = []
    for y in range(0, height, step):
        line = memoryview(raw)[y * width * 8:(y + 1) * width * 8].cast("B")
        values = [int.from_bytes(line[i:i + 2], "big") / 65535.0 for i in range(0, len(line), 2)]
        rows.append([tuple(values[4 * x:4 * x + 4]) for x in range(0, width, step)])
    return width, height, rows


def texel_uv(x, y, width, height):
    """The UV of a texel's centre: row 0 is the top of the map (v = 1)."""
    return (x + 0.5) / width, 1.0 - (y + 0.5) / height


def decode_normal(texel):
    n = (2 * texel[0] - 1, 2 * texel[1] - 1, 2 * texel[2] - 1)
    length = math.sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])
    return (n[0] / length, n[1] / length, n[2] / length) if length > 0 else (0.0, 0.0, 1.0)


def angle_degrees(a, b):
    d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
    la = math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2])
    lb = math.sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2])
    return math.degrees(math.acos(max(-1.0, min(1.0, d / (la * lb)))))


def mean_p99(values):
    if not values:
        return float("nan"), float("nan")
    ordered = sorted(values)
    return sum(ordered) / len(ordered), ordered[min(len(ordered) - 1, int(0.99 * len(ordered)))]


def correlation(a, b):
    n = len(a)
    if n < 2:
        return float("nan")
    ma, mb = sum(a) / n, sum(b) / n
    sab = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    saa = sum((x - ma) ** 2 for x in a)
    sbb = sum((y - mb) ** 2 for y in b)
    return sab / math.sqrt(saa * sbb) if saa > 0 and sbb > 0 else float("nan")


def _hull(points):
    points = sorted(set(points))
    if len(points) < 3:
        return points

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])
    lower, upper = [], []
    for p in points:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(points):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def box_occlusion(point, box):
    """(uniform, cosine) ambient occlusion at a point of the plane z = 0 under a box
    (x0, x1, y0, y1, z0, z1) with 0 < z0: the box hides the convex outline of its corners
    as seen from the point. Uniform weight: 1 - solid angle / 2 pi; cosine weight: 1 - the
    outline's form factor (Lambert's contour sum)."""
    x0, x1, y0, y1, z0, z1 = box
    corners = [(x - point[0], y - point[1], z) for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]
    outline = [(c[0] / c[2], c[1] / c[2], 1.0) for c in corners]
    polygon = _hull([(p[0], p[1]) for p in outline])
    vertices = [(p[0], p[1], 1.0) for p in polygon]
    solid, form = 0.0, 0.0
    for i in range(len(vertices)):
        a, b = vertices[i], vertices[(i + 1) % len(vertices)]
        # Solid angle: triangles (origin's foot, a, b) on the plane z = 1, signed.
        c = (0.0, 0.0, 1.0)
        la = math.sqrt(sum(v * v for v in a))
        lb = math.sqrt(sum(v * v for v in b))
        triple = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (
            b[0] * c[1] - b[1] * c[0])
        dot_ab = sum(u * v for u, v in zip(a, b))
        dot_ac, dot_bc = a[2], b[2]
        solid += 2 * math.atan2(triple, la * lb + dot_ab * 1.0 + dot_ac * lb + dot_bc * la)
        cross = (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
        lc = math.sqrt(sum(v * v for v in cross))
        if lc > 0:
            gamma = math.acos(max(-1.0, min(1.0, dot_ab / (la * lb))))
            form += gamma * cross[2] / lc
    return 1.0 - abs(solid) / (2 * math.pi), 1.0 - abs(form) / (2 * math.pi)


def uv_sphere_point(u, v, segments=24, rings=12, radius=1.0):
    """The point of the fixtures' faceted UV sphere at a UV: the cell's two triangles
    (a, b, c) and (a, c, d) interpolated as the mesh does."""
    def corner(i, j):
        theta, phi = 2 * math.pi * i / segments, math.pi * (j / rings - 0.5)
        return (radius * math.cos(phi) * math.cos(theta), radius * math.cos(phi) * math.sin(theta),
                radius * math.sin(phi))
    i, j = min(int(u * segments), segments - 1), min(int(v * rings), rings - 1)
    fs, ft = u * segments - i, v * rings - j
    a, b, c, d = corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)
    if fs >= ft:
        wa, wb, wc = 1 - fs, fs - ft, ft
        return tuple(wa * a[k] + wb * b[k] + wc * c[k] for k in range(3))
    wa, wc, wd = 1 - ft, fs, ft - fs
    return tuple(wa * a[k] + wc * c[k] + wd * d[k] for k in range(3))
