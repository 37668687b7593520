#!/usr/bin/python3
"""Writes the GUI's images: gen_gui_art.py OUT

  OUT/gui/control/*.tga        the control art (and a "_2x" variant of each for dense
                               screens), 32-bit uncompressed TGA, premultiplied alpha
  OUT/gui/control/checkers_bg.png
  OUT/texture/white.tga
  OUT/gui/viewport/watermark.qimg  the watermark stamped into pictures, 400 x 200, straight
                                   alpha, sRGB colours (the program's lossless container:
                                   bottom row first, chunks stored uncompressed)
  OUT/gui/viewport/scaleref.dds    the scale reference figure, 128 x 256, uncompressed
                                   BGRA8, premultiplied, head at the top edge and feet at
                                   the bottom edge
  OUT/gui/viewport/light*.tga, camera.tga  the light and camera markers, 32 x 32, white
  OUT/gui/viewport/clonestampsamplepoint.tga  the clone source's marker, 32 x 32, white,
                                   straight alpha
  OUT/gui/viewport/spline*.tga   the spline tools' point, handle and widget marks
  OUT/gui/viewport/tilestrip*.tga  the tile strip tool's buttons
  OUT/gui/viewport/handle*.tga, line.tga   the gizmo's and the motion path's line images
                                   (along x, across y)
                                           and centre icons, white with soft edges
  OUT/gui/title/aboutwindow.png    the about window's picture, 1280 x 720

Frames are nine-slice images: each corner lies in its quadrant and the centre row and
column (the texels either side of the middle) are equal, so the stretched middle shows
one colour. The drawing layer reads GUI images as linear values, so each design colour,
chosen in sRGB, is stored as its linear value. Standard library only; the same bytes on
every run.
"""

import math
import os
import struct
import sys
import zlib

# ---- colours (sRGB design values, 0..255) ----

BG = (43, 43, 46)
PANEL = (52, 52, 56)
EDGE = (24, 24, 26)
RAISED = (72, 72, 78)
HOVER = (88, 88, 96)
PRESSED = (40, 40, 44)
ACCENT = (61, 126, 219)
ACCENT_HOVER = (92, 150, 235)
LIGHT = (214, 214, 220)
DIM = (140, 140, 148)
FIELD = (30, 30, 33)
WARN = (219, 150, 61)
GOOD = (92, 184, 110)
BAD = (214, 78, 72)


def linear(c):
    """sRGB 0..255 to linear 0..1."""
    c = c / 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


class Image:
    """Premultiplied linear RGBA floats, row 0 at the top."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def over(self, x, y, color, alpha, coverage):
        a = alpha * coverage
        if a <= 0.0:
            return
        p = self.px[y * self.w + x]
        for i in range(3):
            p[i] = linear(color[i]) * a + p[i] * (1.0 - a)
        p[3] = a + p[3] * (1.0 - a)

    def copy(self):
        img = Image.__new__(Image)
        img.w, img.h, img.px = self.w, self.h, [p[:] for p in self.px]
        return img

    def fill(self, inside, color, alpha=1.0, samples=4):
        """Paints where inside(x, y) holds (continuous coordinates, y down), with
        coverage from samples x samples points per pixel. A shape that knows its box
        (the box attribute: x0, y0, x1, y1) is sampled only in the pixels it can touch;
        the others get no coverage either way, so the picture is the same."""
        n = samples * samples
        xs, ys = range(self.w), range(self.h)
        box = getattr(inside, 'box', None)
        if box is not None:
            x0, y0, x1, y1 = box
            xs = range(max(0, math.floor(x0) - 1), min(self.w, math.floor(x1) + 2))
            ys = range(max(0, math.floor(y0) - 1), min(self.h, math.floor(y1) + 2))
        # The same sums as over() per pixel, with what is the same for every pixel (the
        # sample offsets, the colour's linear values) worked out once: this loop is most of
        # the generator's time, and the build and the art test both run it.
        offsets = [(sx + 0.5) / samples for sx in range(samples)]
        lr, lg, lb = linear(color[0]), linear(color[1]), linear(color[2])
        px, w = self.px, self.w
        # Shapes may say that a pixel is wholly in (solid) or wholly out (hollow): the
        # samples would all say the same.
        solid, hollow = getattr(inside, 'solid', None), getattr(inside, 'hollow', None)
        for y in ys:
            cys = [y + o for o in offsets]
            for x in xs:
                if hollow is not None and hollow(x, y):
                    continue
                if solid is not None and solid(x, y):
                    hits = n
                else:
                    hits = 0
                    for cy in cys:
                        for o in offsets:
                            if inside(x + o, cy):
                                hits += 1
                if hits:
                    a = alpha * (hits / n)
                    if a <= 0.0:
                        continue
                    p = px[y * w + x]
                    k = 1.0 - a
                    p[0] = lr * a + p[0] * k
                    p[1] = lg * a + p[1] * k
                    p[2] = lb * a + p[2] * k
                    p[3] = a + p[3] * k

    def tga(self):
        header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, self.w, self.h, 32, 0x28)
        # Most texels share a few values (clear, the fill colours): each value is
        # quantized once.
        quantized = {}

        def qv(v):
            byte = quantized.get(v)
            if byte is None:
                byte = quantized[v] = q(v)
            return byte
        body = bytearray()
        for r, g, b, a in self.px:
            body += bytes((qv(b), qv(g), qv(r), qv(a)))
        return header + bytes(body)


def q(v):
    return max(0, min(255, int(math.floor(v * 255.0 + 0.5))))


# ---- shapes ----

def boxed(inside, x0, y0, x1, y1):
    """Gives a shape the box outside of which it never holds (see Image.fill)."""
    inside.box = (x0, y0, x1, y1)
    return inside


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        # Inside the cross of the two straight bands no corner is reached.
        if x0 + r <= x <= x1 - r or y0 + r <= y <= y1 - r:
            return True
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 1e-9

    def solid(x, y):
        # The pixel from (x, y) to (x + 1, y + 1) lies wholly in one of the straight
        # bands: every sample in it holds without asking.
        return ((x0 + r <= x and x + 1 <= x1 - r and y0 <= y and y + 1 <= y1) or
                (y0 + r <= y and y + 1 <= y1 - r and x0 <= x and x + 1 <= x1))
    inside.solid = solid
    return boxed(inside, x0, y0, x1, y1)


def ring(outer, inner):
    inside = lambda x, y: outer(x, y) and not inner(x, y)
    # A pixel wholly in the inner shape gets no sample.
    if getattr(inner, 'solid', None) is not None:
        inside.hollow = inner.solid
    box = getattr(outer, 'box', None)
    return boxed(inside, *box) if box is not None else inside


def polygon(points):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                c = not c
        return c
    return boxed(inside, min(p[0] for p in points), min(p[1] for p in points),
                 max(p[0] for p in points), max(p[1] for p in points))


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (width / 2) ** 2
    h = width / 2
    return boxed(inside, min(ax, bx) - h, min(ay, by) - h, max(ax, bx) + h, max(ay, by) + h)


def union(*shapes):
    boxes = [getattr(s, 'box', None) for s in shapes]
    pairs = list(zip(shapes, boxes))

    def inside(x, y):
        for shape, b in pairs:
            if b is not None and (x < b[0] or x > b[2] or y < b[1] or y > b[3]):
                continue
            if shape(x, y):
                return True
        return False
    if not boxes or any(b is None for b in boxes):
        return inside
    return boxed(inside, min(b[0] for b in boxes), min(b[1] for b in boxes),
                 max(b[2] for b in boxes), max(b[3] for b in boxes))


def circle(cx, cy, r):
    return boxed(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, cx - r, cy - r, cx + r, cy + r)


# ---- images ----

def remembered(make):
    """Draws each distinct call once: the art asks for the same icon or frame again and
    again (nearly half the calls repeat one made before). Each caller gets its own copy,
    since some draw over what they got."""
    made = {}

    def draw(*args, **kwargs):
        key = (args, tuple(sorted(kwargs.items())))
        img = made.get(key)
        if img is None:
            img = made[key] = make(*args, **kwargs)
        return img.copy()
    return draw


@remembered
def frame(w, h, fill, border=EDGE, radius=2.0, line=1.0, s=1, alpha=1.0):
    """A nine-slice frame: a rounded rectangle with a border, symmetric about its
    centre so the stretched middle is uniform. A fill of None leaves the inside clear."""
    img = Image(w * s, h * s)
    W, H = w * s, h * s
    outer = rounded(0, 0, W, H, radius * s)
    inner = rounded(line * s, line * s, W - line * s, H - line * s, max(0.0, (radius - line) * s))
    if border is not None:
        img.fill(ring(outer, inner), border, alpha)
        if fill is not None:
            img.fill(inner, fill, alpha)
    else:
        img.fill(outer, fill, alpha)
    return img


def flat(w, h, color, s=1, alpha=1.0):
    img = Image(w * s, h * s)
    img.fill(lambda x, y: True, color, alpha, samples=1)
    return img


@remembered
def icon(kind, color=LIGHT, size=16, s=1):
    """A 16-point icon drawn in a 16 x 16 design space."""
    n = size * s
    k = n / 16.0
    P = lambda pts: polygon([(x * k, y * k) for x, y in pts])
    shapes = {
        'close': union(segment(4 * k, 4 * k, 12 * k, 12 * k, 1.8 * k), segment(12 * k, 4 * k, 4 * k, 12 * k, 1.8 * k)),
        'minimize': segment(4 * k, 11 * k, 12 * k, 11 * k, 1.6 * k),
        'maximize': ring(rounded(3.5 * k, 3.5 * k, 12.5 * k, 12.5 * k, 0.5 * k),
                         rounded(5 * k, 5 * k, 11 * k, 11 * k, 0)),
        'restore': union(ring(rounded(3.5 * k, 5.5 * k, 10.5 * k, 12.5 * k, 0), rounded(5 * k, 7 * k, 9 * k, 11 * k, 0)),
                         segment(6 * k, 3.5 * k, 12.5 * k, 3.5 * k, 1.4 * k),
                         segment(12.5 * k, 3.5 * k, 12.5 * k, 10 * k, 1.4 * k)),
        'down': P([(4, 6), (12, 6), (8, 11)]),
        'up': P([(4, 10), (12, 10), (8, 5)]),
        'right': P([(6, 4), (11, 8), (6, 12)]),
        'left': P([(10, 4), (5, 8), (10, 12)]),
        'check': union(segment(3.5 * k, 8.5 * k, 6.5 * k, 11.5 * k, 2 * k), segment(6.5 * k, 11.5 * k, 12.5 * k, 4.5 * k, 2 * k)),
        'dot': circle(8 * k, 8 * k, 3 * k),
        'ring': ring(circle(8 * k, 8 * k, 6 * k), circle(8 * k, 8 * k, 4.5 * k)),
        'search': union(ring(circle(7 * k, 7 * k, 4.5 * k), circle(7 * k, 7 * k, 3 * k)),
                        segment(10 * k, 10 * k, 13.5 * k, 13.5 * k, 2 * k)),
        'tag': P([(3, 3), (9, 3), (13, 8), (9, 13), (3, 13)]),
        'menu': union(*(segment(3.5 * k, y * k, 12.5 * k, y * k, 1.5 * k) for y in (4.5, 8, 11.5))),
        'logo': union(ring(circle(8 * k, 8 * k, 6.5 * k), circle(8 * k, 8 * k, 4.5 * k)), P([(7, 4), (9, 4), (9, 12), (7, 12)])),
        'wheel': union(*(segment(8 * k + 3 * k * math.cos(a), 8 * k + 3 * k * math.sin(a),
                                 8 * k + 6 * k * math.cos(a), 8 * k + 6 * k * math.sin(a), 1.5 * k)
                         for a in [i * math.pi / 4 for i in range(8)])),
        'link': union(ring(rounded(2.5 * k, 5.5 * k, 9 * k, 10.5 * k, 2.5 * k), rounded(4 * k, 7 * k, 7.5 * k, 9 * k, 1 * k)),
                      ring(rounded(7 * k, 5.5 * k, 13.5 * k, 10.5 * k, 2.5 * k), rounded(8.5 * k, 7 * k, 12 * k, 9 * k, 1 * k))),
        'unlink': union(ring(rounded(1.5 * k, 5.5 * k, 7 * k, 10.5 * k, 2.5 * k), rounded(3 * k, 7 * k, 5.5 * k, 9 * k, 1 * k)),
                        ring(rounded(9 * k, 5.5 * k, 14.5 * k, 10.5 * k, 2.5 * k), rounded(10.5 * k, 7 * k, 13 * k, 9 * k, 1 * k))),
        'handle': P([(8, 2), (13, 7), (13, 14), (3, 14), (3, 7)]),
        'vhandle': P([(2, 8), (7, 3), (14, 3), (14, 13), (7, 13)]),
        'tick': P([(7, 1), (9, 1), (9, 6), (7, 6)]),
        'marker': circle(8 * k, 8 * k, 2.5 * k),
        'clear': union(ring(circle(8 * k, 8 * k, 6 * k), circle(8 * k, 8 * k, 4.5 * k)), segment(4 * k, 12 * k, 12 * k, 4 * k, 1.5 * k)),
        'eye': union(ring(polygon([(1.5 * k, 8 * k), (5 * k, 4.5 * k), (11 * k, 4.5 * k), (14.5 * k, 8 * k),
                                   (11 * k, 11.5 * k), (5 * k, 11.5 * k)]),
                          polygon([(3.5 * k, 8 * k), (6 * k, 6 * k), (10 * k, 6 * k), (12.5 * k, 8 * k),
                                   (10 * k, 10 * k), (6 * k, 10 * k)])),
                     circle(8 * k, 8 * k, 1.8 * k)),
        'eyeclosed': union(segment(2 * k, 8 * k, 14 * k, 8 * k, 1.4 * k), segment(4 * k, 9.5 * k, 3 * k, 11.5 * k, 1.2 * k),
                           segment(8 * k, 10 * k, 8 * k, 12.5 * k, 1.2 * k), segment(12 * k, 9.5 * k, 13 * k, 11.5 * k, 1.2 * k)),
        'lock': union(rounded(3.5 * k, 7.5 * k, 12.5 * k, 14 * k, 1 * k),
                      ring(rounded(5 * k, 2 * k, 11 * k, 10 * k, 3 * k), rounded(6.5 * k, 3.5 * k, 9.5 * k, 10 * k, 1.5 * k))),
        'unlock': union(rounded(3.5 * k, 7.5 * k, 12.5 * k, 14 * k, 1 * k),
                        ring(rounded(8 * k, 2 * k, 14 * k, 9 * k, 3 * k), rounded(9.5 * k, 3.5 * k, 12.5 * k, 9 * k, 1.5 * k))),
        'cloud': union(circle(5.5 * k, 9.5 * k, 3 * k), circle(9 * k, 7.5 * k, 4 * k), circle(12 * k, 10 * k, 2.5 * k),
                       rounded(5.5 * k, 9 * k, 12 * k, 12.5 * k, 0)),
        'folder': union(rounded(1.5 * k, 5 * k, 14.5 * k, 13.5 * k, 1 * k), rounded(1.5 * k, 3 * k, 7 * k, 6 * k, 1 * k)),
        'home': union(P([(8, 2), (14.5, 8), (1.5, 8)]), rounded(3.5 * k, 7.5 * k, 12.5 * k, 14 * k, 0)),
        'plus': union(segment(8 * k, 3 * k, 8 * k, 13 * k, 2 * k), segment(3 * k, 8 * k, 13 * k, 8 * k, 2 * k)),
        # A circular arrow running clockwise: the arc open from the top to the upper
        # right, its head at the top pointing into the gap.
        'reload': union(boxed(lambda x, y: ring(circle(8 * k, 8 * k, 5.5 * k), circle(8 * k, 8 * k, 4 * k))(x, y)
                              and not -100.0 < math.degrees(math.atan2(y - 8 * k, x - 8 * k)) < -30.0,
                              2.5 * k, 2.5 * k, 13.5 * k, 13.5 * k),
                        P([(7, 0.5), (11.5, 3.25), (7, 6)])),
        'valid': union(ring(rounded(1 * k, 1 * k, 15 * k, 15 * k, 2 * k), rounded(2.5 * k, 2.5 * k, 13.5 * k, 13.5 * k, 1 * k))),
        # The viewport's light and camera markers: a bulb with rays, a cone, parallel
        # rays, a camera body with its lens.
        'lightpoint': union(circle(8 * k, 8 * k, 3 * k),
                            *(segment(8 * k + 4.5 * k * math.cos(a), 8 * k + 4.5 * k * math.sin(a),
                                      8 * k + 7 * k * math.cos(a), 8 * k + 7 * k * math.sin(a), 1.2 * k)
                              for a in [i * math.pi / 4 for i in range(8)])),
        'lightspot': union(circle(8 * k, 3.5 * k, 2.5 * k), P([(6, 5), (10, 5), (14, 14), (2, 14)])),
        'lightdir': union(circle(8 * k, 3 * k, 2.5 * k),
                          *(segment(x * k, 7 * k, x * k, 14.5 * k, 1.4 * k) for x in (3.5, 8, 12.5))),
        # The clone stamp's source: a ring around a centre dot.
        'samplepoint': union(ring(circle(8 * k, 8 * k, 6.5 * k), circle(8 * k, 8 * k, 5 * k)), circle(8 * k, 8 * k, 1.5 * k)),
        'camera': union(rounded(1.5 * k, 5 * k, 11 * k, 12.5 * k, 1 * k), P([(11, 8.75), (15, 5.5), (15, 12), (11, 8.75)]),
                        circle(4 * k, 3 * k, 2 * k), circle(8.5 * k, 3 * k, 2 * k)),
        # The painting, selection, spline and helper tools of the tool bar.
        'brush': union(segment(13 * k, 3 * k, 7 * k, 9 * k, 1.6 * k), circle(5 * k, 11 * k, 2.6 * k),
                       P([(2, 14), (3.5, 11), (5, 12.5)])),
        'erase': union(P([(9, 2.5), (14, 7.5), (8.5, 13), (3.5, 8)]), segment(2.5 * k, 14 * k, 13.5 * k, 14 * k, 1 * k)),
        'clone': union(rounded(3 * k, 10 * k, 13 * k, 14 * k, 1 * k), rounded(6.5 * k, 5 * k, 9.5 * k, 10.5 * k, 0),
                       circle(8 * k, 4 * k, 2.5 * k)),
        'smudge': union(circle(11 * k, 5 * k, 3 * k),
                        *(segment(x0 * k, y0 * k, x1 * k, y1 * k, 1.4 * k)
                          for x0, y0, x1, y1 in ((9, 8, 5, 10), (5, 10, 3, 13), (11, 9, 8, 12), (8, 12, 6, 14.5)))),
        'floodfill': union(P([(3, 6), (9, 2), (14, 8), (8, 13)]), circle(3.5 * k, 12 * k, 2 * k)),
        'gradient': union(*(rounded((2 + 3 * i) * k, (3 + 0.0) * k, (4 + 3 * i) * k, 13 * k, 0) for i in range(4))),
        'decal': union(P([(2.5, 2.5), (10, 2.5), (13.5, 6), (13.5, 13.5), (2.5, 13.5)])),
        'center': union(ring(circle(8 * k, 8 * k, 5 * k), circle(8 * k, 8 * k, 3.8 * k)),
                        segment(8 * k, 1 * k, 8 * k, 15 * k, 1.2 * k), segment(1 * k, 8 * k, 15 * k, 8 * k, 1.2 * k)),
        'focus': union(circle(8 * k, 8 * k, 2 * k),
                       *(segment(x0 * k, y0 * k, x1 * k, y1 * k, 1.4 * k)
                         for x0, y0, x1, y1 in ((2, 2, 6, 2), (2, 2, 2, 6), (14, 2, 10, 2), (14, 2, 14, 6),
                                                (2, 14, 6, 14), (2, 14, 2, 10), (14, 14, 10, 14), (14, 14, 14, 10)))),
        'skew': ring(P([(5, 3), (14.5, 3), (11, 13), (1.5, 13)]), P([(6.2, 4.5), (12.5, 4.5), (9.8, 11.5), (3.5, 11.5)])),
        'offset': union(*(segment(8 * k, 8 * k, (8 + 6 * dx) * k, (8 + 6 * dy) * k, 1.4 * k)
                          for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))), circle(8 * k, 8 * k, 2 * k)),
        'face': ring(P([(8, 2), (14.5, 13.5), (1.5, 13.5)]), P([(8, 5), (12, 12), (4, 12)])),
        'island': union(circle(5 * k, 9 * k, 3.5 * k), circle(11.5 * k, 6 * k, 3 * k)),
        'wand': union(segment(2.5 * k, 13.5 * k, 9.5 * k, 6.5 * k, 1.8 * k),
                      P([(12, 1.5), (13, 4), (15.5, 4.5), (13.5, 6), (14, 8.5), (12, 7.2), (10, 8.5), (10.5, 6),
                         (8.5, 4.5), (11, 4)])),
        'curve': union(*(segment((2 + 12 * t0) * k, (8 + 5 * math.sin(t0 * 2 * math.pi)) * k,
                                 (2 + 12 * t1) * k, (8 + 5 * math.sin(t1 * 2 * math.pi)) * k, 1.4 * k)
                         for t0, t1 in ((i / 12.0, (i + 1) / 12.0) for i in range(12)))),
        'line': union(segment(3 * k, 13 * k, 13 * k, 3 * k, 1.3 * k), circle(3 * k, 13 * k, 2 * k), circle(13 * k, 3 * k, 2 * k)),
        'oval': ring(lambda x, y: ((x - 8 * k) / (6.5 * k)) ** 2 + ((y - 8 * k) / (4.5 * k)) ** 2 <= 1.0,
                     lambda x, y: ((x - 8 * k) / (5 * k)) ** 2 + ((y - 8 * k) / (3 * k)) ** 2 <= 1.0),
        'pen': union(P([(8, 1.5), (12, 8), (8, 14.5), (4, 8)]), segment(8 * k, 14 * k, 8 * k, 15.5 * k, 1 * k)),
        'point': union(ring(circle(8 * k, 8 * k, 5.5 * k), circle(8 * k, 8 * k, 4.2 * k)), circle(8 * k, 8 * k, 2 * k)),
        'poly': ring(P([(8, 1.5), (14.5, 6.5), (12, 14), (4, 14), (1.5, 6.5)]),
                     P([(8, 3.3), (12.8, 7), (10.9, 12.6), (5.1, 12.6), (3.2, 7)])),
        'rect': ring(rounded(2 * k, 4 * k, 14 * k, 12 * k, 0), rounded(3.4 * k, 5.4 * k, 12.6 * k, 10.6 * k, 0)),
        'strip': union(*(rounded((1 + 5 * i) * k, 5.5 * k, (4.5 + 5 * i) * k, 10.5 * k, 0.5 * k) for i in range(3))),
    }
    img = Image(n, n)
    img.fill(shapes[kind], color)
    return img


def sized_icon(w, h, kind, color, s):
    """An icon shape centred in a w x h image (used for odd-sized art)."""
    img = Image(w * s, h * s)
    side = min(w, h)
    ic = icon(kind, color, side, s)
    ox, oy = (w * s - ic.w) // 2, (h * s - ic.h) // 2
    for y in range(ic.h):
        for x in range(ic.w):
            img.px[(y + oy) * img.w + x + ox] = ic.px[y * ic.w + x]
    return img


def straight(img):
    """The image with its colours no longer multiplied by their alpha."""
    out = img.copy()
    for p in out.px:
        if p[3] > 0.0:
            p[0], p[1], p[2] = p[0] / p[3], p[1] / p[3], p[2] / p[3]
    return out


def with_overlay(img, shape_img):
    """shape_img drawn over img (same size)."""
    for i, p in enumerate(shape_img.px):
        a = p[3]
        if a > 0:
            d = img.px[i]
            img.px[i] = [p[c] + d[c] * (1 - a) for c in range(4)]
    return img


def knob(w, h, color, s, precise=False):
    # A slider prints its label on the track under the knob: a see-through body in a
    # thin rim keeps every letter readable wherever the knob stands.
    img = frame(w, h, color, None, radius=2.5, s=s, alpha=0.3)
    with_overlay(img, frame(w, h, None, LIGHT if color == HOVER else DIM, radius=2.5, s=s))
    if precise:
        mid = Image(w * s, h * s)
        mid.fill(segment(w * s / 2, 4 * s, w * s / 2, h * s - 4 * s, 1.2 * s), ACCENT)
        with_overlay(img, mid)
    return img


def checkbox(state, hover, pressed, s):
    fill = PRESSED if pressed else (HOVER if hover else FIELD)
    img = frame(14, 14, fill, DIM if hover else EDGE, radius=2.5, s=s)
    mark = Image(14 * s, 14 * s)
    k = 14 * s / 16.0
    if state == 'checked':
        mark.fill(union(segment(3.5 * k, 8.5 * k, 6.5 * k, 11.5 * k, 2 * k), segment(6.5 * k, 11.5 * k, 12.5 * k, 4.5 * k, 2 * k)), ACCENT_HOVER if hover else ACCENT)
    elif state == 'mixed':
        mark.fill(segment(4 * k, 8 * k, 12 * k, 8 * k, 2 * k), ACCENT)
    return with_overlay(img, mark)


def mode_checkbox(kind, checked, hover, pressed, s):
    """A channel row's 18-point mode box: a ball (material mode) or a checker square
    (texture mode), lit while the mode is on."""
    fill = PRESSED if pressed else (HOVER if hover else FIELD)
    img = frame(18, 18, fill, DIM if hover else EDGE, radius=2.5, s=s)
    mark = Image(18 * s, 18 * s)
    k = 18 * s / 18.0
    color = (ACCENT_HOVER if hover else ACCENT) if checked else DIM
    if kind == 'material':
        mark.fill(circle(9 * k, 9 * k, 5 * k), color)
    else:
        mark.fill(union(rounded(4 * k, 4 * k, 9 * k, 9 * k, 0), rounded(9 * k, 9 * k, 14 * k, 14 * k, 0)), color)
        mark.fill(ring(rounded(4 * k, 4 * k, 14 * k, 14 * k, 0), rounded(5 * k, 5 * k, 13 * k, 13 * k, 0)), color)
    return with_overlay(img, mark)


def spinner(part, over, s):
    img = frame(12, 20, RAISED, EDGE, radius=2, s=s)
    if part:
        arrow = Image(12 * s, 20 * s)
        k = s
        top = part == 'up'
        pts = [(3, 8), (9, 8), (6, 4)] if top else [(3, 12), (9, 12), (6, 16)]
        arrow.fill(polygon([(x * k, y * k) for x, y in pts]), ACCENT_HOVER if over else LIGHT)
        with_overlay(img, arrow)
    return img


def separator_line(w, h, s, vertical=False):
    img = Image(w * s, h * s)
    if vertical:
        img.fill(lambda x, y: abs(x - w * s / 2) <= 0.5 * s, EDGE)
    else:
        img.fill(lambda x, y: abs(y - h * s / 2) <= 0.5 * s, EDGE)
    return img


def outline_background(s):
    """Two 20-point rows of slightly different shade; tiles vertically."""
    img = Image(8 * s, 40 * s)
    img.fill(lambda x, y: y < 20 * s, PANEL, samples=1)
    img.fill(lambda x, y: y >= 20 * s, BG, samples=1)
    return img


def tree_line(w, h, s, vertical):
    """A one-point line through the middle of a w x h image (stretched by the outline)."""
    img = Image(w * s, h * s)
    if vertical:
        img.fill(lambda x, y: w * s / 2 - s <= x < w * s / 2, DIM, samples=1)
    else:
        img.fill(lambda x, y: h * s / 2 - s <= y < h * s / 2, DIM, samples=1)
    return img


def tree_connector(s, root):
    """A row's tree line piece, 16 x 20: across from the middle to the right edge, and
    (under a shown parent) up from the middle to the top."""
    w, h = 16 * s, 20 * s
    img = Image(w, h)
    across = lambda x, y: x >= w / 2 - s and h / 2 - s <= y < h / 2
    up = lambda x, y: w / 2 - s <= x < w / 2 and y < h / 2
    img.fill((lambda x, y: across(x, y) or up(x, y)) if root else across, DIM, samples=1)
    return img


def picker_ramp(w, h, color_at, s=1):
    """An opaque vertical ramp for the colour picker: color_at(t) gives the sRGB
    design colour (0..255) at t = 0 at the bottom to 1 at the top."""
    img = Image(w * s, h * s)
    H = h * s
    for y in range(H):
        t = 1.0 - (y + 0.5) / H
        c = color_at(t)
        for x in range(w * s):
            img.px[y * img.w + x] = [linear(c[0]), linear(c[1]), linear(c[2]), 1.0]
    return img


def picker_hue(t):
    """sRGB design colour of hue t * 360 at full saturation and value."""
    h = (t * 6.0) % 6.0
    x = 1.0 - abs(h % 2.0 - 1.0)
    r, g, b = [(1, x, 0), (x, 1, 0), (0, 1, x), (0, x, 1), (x, 0, 1), (1, 0, x)][min(5, int(h))]
    return (r * 255.0, g * 255.0, b * 255.0)


def art(s):
    """Every control image at scale s (1, or 2 for the "_2x" files): name -> Image."""
    F = lambda fill, border=EDGE, **kw: frame(8, 8, fill, border, s=s, **kw)
    I = lambda kind, color=LIGHT: icon(kind, color, 16, s)
    a = {}
    # Buttons and boxes.
    a['button'] = F(RAISED)
    a['buttonhover'] = F(HOVER)
    a['buttonpressed'] = F(PRESSED)
    a['buttonminimal'] = F(PANEL, None)
    a['buttonminimalhover'] = F(HOVER, None)
    a['buttonminimalpressed'] = F(PRESSED, None)
    a['historyinactivebutton'] = F(PRESSED)
    for state in ('', 'checked', 'mixed'):
        a['checkbox' + state] = checkbox(state, False, False, s)
        a['checkboxhover' + state] = checkbox(state, True, False, s)
        a['checkboxpress' + state] = checkbox(state, False, True, s)
    # The material and texture mode boxes of a material surface's channel rows.
    for kind in ('material', 'texture'):
        for checked in (False, True):
            state = 'checked' if checked else 'unchecked'
            a[kind + 'checkbox' + state] = mode_checkbox(kind, checked, False, False, s)
            a[kind + 'checkbox' + state + 'hover'] = mode_checkbox(kind, checked, True, False, s)
        a[kind + 'checkboxpressed'] = mode_checkbox(kind, True, False, True, s)
    a['colorpickermixed'] = F(DIM)
    a['colorpickermixedgray'] = F(PANEL)
    # Borders around a picture or colour drawn inside them: the centre stays clear.
    a['colorpickerwell'] = F(None, DIM)
    # Colour picker: the square's darkening (black at the bottom to white at the top; the
    # square's corner colours tint it), the hue bar, the cursors and the sampler toggle.
    a['colorpickergamma'] = picker_ramp(64, 64, lambda t: (t * 255.0,) * 3, s)
    a['colorpickerhue'] = picker_ramp(16, 64, picker_hue, s)
    a['colorpickercursor'] = with_overlay(sized_icon(11, 11, 'ring', (255, 255, 255), s),
                                          sized_icon(11, 11, 'dot', (0, 0, 0), s))
    a['colorpickerslidercursor'] = frame(24, 7, None, (255, 255, 255), radius=1.0, s=s)
    a['togglescreensampler'] = I('search')
    # Texture box, missing-resource window and histogram display.
    a['textureboxempty'] = frame(36, 36, FIELD, EDGE, s=s)
    a['textureboxmixed'] = with_overlay(frame(36, 36, PANEL, EDGE, s=s), sized_icon(36, 36, 'menu', DIM, s))
    a['textureboxudimoverlay'] = sized_icon(36, 36, 'valid', ACCENT, s)
    a['textureboxoptions'] = I('menu')
    # Sky light editor: white, so the light's colour tints it, round a black ring that no
    # tint changes: a light tinted with the sky's colour under it still shows.
    a['lighticon'] = with_overlay(with_overlay(I('wheel', (255, 255, 255)), I('ring', (0, 0, 0))),
                                  I('dot', (255, 255, 255)))
    a['textureboxpreview'] = I('search')
    a['bakerpreviewoutput'] = I('ring')
    a['textureboxedit'] = I('handle')
    a['textureboxreload'] = I('wheel')
    a['textureboxclear'] = I('clear')
    a['locatorfolder'] = I('tag')
    a['locatordownload'] = I('down')
    a['locatoraction'] = I('search', DIM)
    a['locatorrowbg'] = F(PANEL, None, radius=0)
    a['locatorheader'] = F(RAISED, None, radius=0)
    a['locatordivider'] = flat(1, 1, EDGE, s)
    a['splineframe'] = F(FIELD)
    a['splineline'] = flat(1, 1, LIGHT, s)
    # Dial.
    a['dialbg'] = F(FIELD, radius=3.5)
    a['dialhovermarker'] = I('marker', ACCENT_HOVER)
    a['dialselectedmarker'] = I('marker', ACCENT)
    a['dialtickmarker'] = I('tick', DIM)
    a['dialstripbg'] = F(FIELD)
    a['dialstripborder'] = F(PANEL, EDGE, line=1.0)
    a['dialstripoverlay'] = F(LIGHT, None, alpha=0.15)
    # The camera lens dials' end icons: a closed and an open aperture, a short and a
    # long exposure; and the pick-a-focus-point button.
    a['dial_dof_left'] = I('dot', DIM)
    a['dial_dof_right'] = I('ring', DIM)
    a['dial_shutterspeed_left'] = I('left', DIM)
    a['dial_shutterspeed_right'] = I('right', DIM)
    a['dof_focus'] = I('search')
    # Docking.
    a['dockseparator'] = flat(3, 3, EDGE, s)
    a['dockseparatorhandle'] = F(DIM, None, radius=1)
    a['windowstackundock'] = sized_icon(12, 12, 'up', LIGHT, s)
    a['grabhandle'] = sized_icon(8, 12, 'menu', DIM, s)
    a['columnexpandleft'] = sized_icon(12, 24, 'left', LIGHT, s)
    a['columnexpandright'] = sized_icon(12, 24, 'right', LIGHT, s)
    a['rowdivider'] = F(EDGE, None, radius=0)
    a['windowcolumnbg'] = F(BG, None, radius=0)
    a['windowrowbg'] = F(BG, None, radius=0)
    # Drawers, three nesting levels.
    for level, fill in ((1, PANEL), (2, (48, 48, 52)), (3, (44, 44, 48))):
        a['drawerbg%d' % level] = F(fill, radius=0)
        a['drawerbuttonclosed%d' % level] = I('right')
        a['drawerbuttonopen%d' % level] = I('down')
        a['drawertitleframeclosed%d' % level] = F(RAISED)
        a['drawertitleframeopen%d' % level] = F(RAISED, radius=1)
    a['drawerdisabledbg'] = F(BG, None, alpha=0.6)
    # Frames and root.
    a['frameborder'] = F(BG, EDGE, radius=0)
    a['guirootbg'] = F(BG, None, radius=0)
    a['guirootdisabled'] = F((0, 0, 0), None, radius=0, alpha=0.5)
    a['guirootedge'] = F(BG, EDGE, radius=0)
    a['framebar'] = frame(8, 22, PANEL, EDGE, radius=0, s=s)
    a['framebarcontrol'] = frame(8, 22, PANEL, None, radius=0, s=s)
    a['framebarclose'] = I('close')
    # Gradient handles.
    a['gradienthandle'] = I('handle', LIGHT)
    a['gradienthandlehover'] = I('handle', (240, 240, 245))
    a['gradienthandledot'] = I('dot', LIGHT)
    a['gradienthandledothover'] = I('dot', ACCENT_HOVER)
    a['gradientselectedhandle'] = I('handle', ACCENT)
    a['gradientselectedhandlehover'] = I('handle', ACCENT_HOVER)
    a['verticalgradienthandle'] = I('vhandle', LIGHT)
    a['verticalgradienthandlehover'] = I('vhandle', (240, 240, 245))
    a['verticalgradientselectedhandle'] = I('vhandle', ACCENT)
    a['verticalgradientselectedhandlehover'] = I('vhandle', ACCENT_HOVER)
    # The gradient map's delete-handle button and the levels panel's strip (black to
    # white, even in sRGB).
    a['deletegradienthandle'] = I('close', LIGHT)
    # The colour selection's pick-in-the-viewport button.
    a['effectnewcolorselection'] = I('search', LIGHT)
    strip = Image(64 * s, 8 * s)
    for y in range(strip.h):
        for x in range(strip.w):
            v = 255.0 * x / (strip.w - 1)
            strip.over(x, y, (v, v, v), 1.0, 1.0)
    a['levelsgradient'] = strip
    # Drag and drop hover marks.
    a['hovervalid'] = F(GOOD, GOOD, alpha=0.35)
    a['hoverinvalid'] = F(BAD, BAD, alpha=0.35)
    # Lists, browser, images.
    a['iconlistbox'] = F(FIELD)
    a['iconlistboxborder'] = F(FIELD, DIM)
    a['iconlistboxhover'] = F(HOVER)
    a['imageboxframe'] = F(None, EDGE, radius=0)
    a['listboxarrow'] = I('down')
    a['listboxmenu'] = F(RAISED)
    a['browsersearch'] = I('search')
    a['browsertag'] = F(RAISED, radius=3.5)
    a['browsertagclose'] = I('close', DIM)
    a['textureboxclear'] = I('clear', DIM)
    a['linkuvscale_on'] = I('link', ACCENT)
    a['linkuvscale_off'] = I('unlink', DIM)
    # Texture-project panels: output map export, linking a material, a new linked
    # material, a UDIM tile's own resolution, and the frames of an output map block.
    a['materialexport'] = I('folder', ACCENT)
    a['materialapply'] = I('check', ACCENT)
    a['materialnew'] = I('plus', ACCENT)
    a['udimeditresolution'] = I('maximize')
    a['windowframefull'] = F(PANEL)
    a['windowframefull2'] = F(FIELD)
    # Menus.
    a['menubar'] = frame(8, 30, PANEL, None, radius=0, s=s)
    a['menubarhover'] = frame(8, 30, HOVER, None, radius=0, s=s)
    a['menubarclose'] = I('close')
    a['menubarmaximize'] = I('maximize')
    a['menubarminimize'] = I('minimize')
    a['menubarrestore'] = I('restore')
    a['menucheckmark'] = sized_icon(18, 18, 'check', LIGHT, s)
    a['menuframe'] = F(PANEL, EDGE, radius=1)
    a['menuhighlight'] = F(ACCENT, None, radius=1)
    a['menuhighlightclick'] = F(ACCENT_HOVER, None, radius=1)
    a['menulantrixicon'] = I('logo', ACCENT)
    a['menuseparator'] = separator_line(8, 7, s)
    a['menusubmenuicon'] = I('right')
    # Outline (tree lists): rows are half the background's height, the indent is the
    # tree line's width.
    a['outlinebackground'] = outline_background(s)
    a['outlinevertical'] = tree_line(16, 4, s, vertical=True)
    a['outlinehorizontal'] = tree_connector(s, root=True)
    a['outlinehorizontalnoroot'] = tree_connector(s, root=False)
    a['outlinegroupopen'] = sized_icon(16, 20, 'down', DIM, s)
    a['outlinegroupclosed'] = sized_icon(16, 20, 'right', DIM, s)
    a['outlinehighlight'] = F(ACCENT, None, radius=0)
    a['outlinehighlightempty'] = F(RAISED, None, radius=0)
    a['outlinehighlighthover'] = F(LIGHT, None, radius=0, alpha=0.08)
    a['outlineseparator'] = flat(96, 2, ACCENT_HOVER, s)
    a['outlinecolumn'] = flat(1, 4, EDGE, s)
    a['outlinevisibility'] = I('eye')
    a['outlinevisibilityhidden'] = I('eyeclosed', DIM)
    # Material layer rows: the base row's mark in the eye's place, the background of a
    # selected row's layer settings.
    a['materiallayerbase'] = I('lock', DIM)
    a['materiallayerintermediate'] = F(FIELD, None, radius=0)
    # The paint layer panel and its surface controls: the panel's own flat fill.
    a['painteffectbg'] = F(PANEL, None, radius=0)
    a['outlinelockicon'] = I('lock')
    a['outlineunlockicon'] = I('unlock', DIM)
    # Library browser: tool bar, filter bar, tiles and folder tree.
    for name, kind in (('browserroot', 'home'), ('browserback', 'left'), ('browserforward', 'right'),
                       ('browserup', 'up'), ('browserfoldernew', 'plus'), ('browserfolderdelete', 'close'),
                       ('browserdownload', 'down'), ('browseropen', 'check'), ('browserdelete', 'close'),
                       ('browserfilterfirst', 'logo'), ('browserfilterthird', 'tag'), ('browserfilterlocal', 'check'),
                       ('browserfilterdownload', 'down'), ('browserfilterupdate', 'wheel'),
                       ('browserfilterscene', 'eye')):
        a[name] = I(kind)
    a['browserfilter0'] = I('ring', DIM)
    marker_colors = ((214, 78, 72), (219, 150, 61), (219, 206, 72), (92, 184, 110), (61, 126, 219), (150, 92, 219),
                     (214, 214, 220))
    for i, color in enumerate(marker_colors):
        a['browserfilter%d' % (i + 1)] = I('dot', color)
    a['browserfilterseparator'] = flat(4, 20, EDGE, s)
    # The filter toggle's hover image, under its icon.
    a['browserfilterhover'] = F(HOVER, None)
    a['browsercloud'] = icon('cloud', LIGHT, 32, s)
    a['browserupdate'] = icon('wheel', WARN, 32, s)
    a['browserfolder'] = icon('folder', DIM, 64, s)
    a['materiallabel'] = flat(8, 8, PANEL, s)
    a['materiallabelhover'] = flat(8, 8, HOVER, s)
    a['materiallabelselected'] = flat(8, 8, ACCENT, s)
    a['materiallabelsmall'] = F(PANEL, None, radius=0)
    a['materiallabelhoversmall'] = F(HOVER, None, radius=0)
    a['materiallabelselectedsmall'] = F(ACCENT, None, radius=0)
    a['libraryhighlightemptysmall'] = F(RAISED, None, radius=0)
    a['materialunselected'] = F(None, EDGE, radius=0)
    a['materialhighlight'] = F(None, ACCENT_HOVER, radius=0, line=2.0)
    a['materialhighlightempty'] = F(None, DIM, radius=0, line=2.0)
    a['browserprogressbg'] = flat(8, 8, FIELD, s)
    a['browserprogressbar'] = flat(8, 8, ACCENT, s)
    a['outlineicongroupsecondary'] = I('folder', ACCENT_HOVER)
    a['assetpropertiesblank'] = flat(8, 8, FIELD, s)
    # Progress.
    a['progressbar'] = F(ACCENT, None)
    a['progressbarframe'] = F(FIELD)
    a['progressbarpaused'] = F(WARN, None)
    for name, fill in (('outofdate', WARN), ('uptodate', GOOD)):
        a['progressbox' + name] = F(fill, EDGE)
        a['progressbox' + name + 'hover'] = F(fill, DIM)
        a['progressbox' + name + 'pressed'] = F(PRESSED, fill)
    a['progresswheel'] = I('wheel', DIM)
    # Scrolling.
    a['scrollbar'] = F(RAISED, None, radius=3.5)
    a['scrollbuttondown'] = I('down', DIM)
    a['scrollbuttondownpressed'] = I('down', LIGHT)
    a['scrollbuttonup'] = I('up', DIM)
    a['scrollbuttonuppressed'] = I('up', LIGHT)
    a['scrollframe'] = F(BG, EDGE, radius=0)
    a['scrollgutter'] = F(FIELD, None, radius=3.5)
    a['scrollminibar'] = F(DIM, None, radius=3.5)
    a['scrollminigutter'] = F(FIELD, None, radius=3.5)
    a['scrolltableft'] = F(RAISED, None, radius=1)
    a['scrolltabright'] = F(RAISED, None, radius=1)
    a['separator'] = separator_line(8, 8, s)
    # Sliders and spinners.
    a['sliderframe'] = F(FIELD)
    a['sliderknob'] = knob(10, 20, RAISED, s)
    a['sliderknobhover'] = knob(10, 20, HOVER, s)
    a['sliderknobprecise'] = knob(10, 20, RAISED, s, True)
    a['sliderknobprecisehover'] = knob(10, 20, HOVER, s, True)
    # The knobs of the stroke profile's taper fades (the slider knobs' size, which the
    # sliders lay their tracks by).
    a['sliderknobsmall'] = knob(10, 20, RAISED, s)
    a['sliderknobsmallhover'] = knob(10, 20, HOVER, s)
    a['spinner'] = spinner(None, False, s)
    a['spinnerup'] = spinner('up', False, s)
    a['spinnerdown'] = spinner('down', False, s)
    a['spinneroverup'] = spinner('up', True, s)
    a['spinneroverdown'] = spinner('down', True, s)
    # Tabs, text, tooltips, windows.
    a['tabselectorbg'] = F(BG, None, radius=0)
    a['tabselectorbutton'] = frame(16, 22, PANEL, EDGE, radius=3, s=s)
    a['tabselectorbuttonhover'] = frame(16, 22, HOVER, EDGE, radius=3, s=s)
    a['tabselectorbuttonpressed'] = frame(16, 22, RAISED, ACCENT, radius=3, s=s)
    a['textboxframe'] = F(FIELD, EDGE)
    a['textboxselection'] = F(ACCENT, None, radius=0, alpha=0.5)
    a['tooltip'] = F((60, 60, 66), EDGE, radius=3)
    a['windowbg'] = F(BG, None, radius=0)
    a['windowframe'] = F(BG, EDGE, radius=2)
    a.update(viewport_art(s))
    a.update(scene_window_art(s))
    a.update(exporter_art(s))
    a.update(layer_window_art(s))
    a.update(timeline_art(s))
    a.update(property_explorer_art(s))
    a.update(baker_art(s))
    # Tool bar: its strip, the rule between button groups and the tools' icons.
    a['toolbarbg'] = F(PANEL, None, radius=0)
    a['toolbarseparator'] = flat(3, 3, EDGE, s)
    for name, kind in (('raster', 'dot'), ('hybrid', 'ring'), ('rt', 'wheel'), ('select', 'up'),
                       ('translate', 'right'), ('rotate', 'restore'), ('scale', 'maximize'),
                       ('transform', 'handle'), ('selectmarquee', 'maximize'), ('selectcircle', 'ring'),
                       ('selectlasso', 'link'), ('selectpoly', 'tag'), ('brush', 'brush'), ('erase', 'erase'),
                       ('clone', 'clone'), ('smudge', 'smudge'), ('floodfill', 'floodfill'), ('gradient', 'gradient'),
                       ('decal', 'decal'), ('lightcontroller', 'lightpoint'), ('cameralimits', 'wheel'),
                       ('center', 'center'), ('focus', 'focus'), ('bakeroffset', 'offset'), ('bakerskew', 'skew'),
                       ('selectface', 'face'), ('selectisland', 'island'), ('selectmesh', 'maximize'),
                       ('selectwand', 'wand'), ('splinebrush', 'brush'), ('splinecurve', 'curve'),
                       ('splineline', 'line'), ('splineoval', 'oval'), ('splinepen', 'pen'), ('splinepoint', 'point'),
                       ('splinepoly', 'poly'), ('splinerect', 'rect'), ('splineselect', 'up'),
                       ('splinetilestrip', 'strip')):
        a['toolbar' + name] = I(kind)
    # Workspace bar: its strip and the tabs.
    a['workspacebarbg'] = F(EDGE, None, radius=0)
    a['workspacetabselectorbutton'] = frame(16, 22, PANEL, EDGE, radius=3, s=s)
    a['workspacetabselectorbuttonhover'] = frame(16, 22, HOVER, EDGE, radius=3, s=s)
    a['workspacetabselectorbuttonpressed'] = frame(16, 22, RAISED, ACCENT, radius=3, s=s)
    # Status bar, hotkey editor and key binding rows.
    a['console'] = I('menu')
    a['filter'] = I('tag')
    a['confirm'] = I('check', GOOD)
    a['cancel'] = I('close', BAD)
    a['ignore'] = I('minimize', DIM)
    a['reset'] = I('wheel', DIM)
    a['inputrecorderframe'] = F(FIELD)
    a['inputrecorderhover'] = F(FIELD, DIM)
    a['inputrecorderrecord'] = F(FIELD, ACCENT)
    # Recolor panel: swatch frames (current, stale), the custom colour wells' marks and
    # the invert toggle.
    a['sourcecolorframe'] = F(None, LIGHT)
    a['sourcecolorobsoletframe'] = F(None, WARN)
    a['customcolorinit'] = F(None, ACCENT, line=2.0)
    a['customcolortarget'] = F(None, GOOD, line=2.0)
    a['invert_off'] = I('ring', DIM)
    a['invert_on'] = I('ring', ACCENT)
    # The material surface editor's tangent-handedness toggle of normal-map rows.
    a['lefthanded_off'] = I('tick', DIM)
    a['lefthanded_on'] = I('tick', ACCENT)
    # Gradient projector: its five shape buttons.
    for name, kind in (('linear', 'right'), ('radial', 'ring'), ('reflected', 'maximize'), ('diamond', 'tag'),
                       ('knurled', 'wheel')):
        a['gradient' + name] = I(kind)
    # The gradient editor's shape buttons while the gradient runs the other way.
    for name, kind in (('linear', 'left'), ('radial', 'ring'), ('reflected', 'maximize'), ('diamond', 'tag'),
                       ('knurled', 'wheel')):
        a['gradient' + name + 'inv'] = I(kind, ACCENT)
    # The curve editor's handle.
    a['splinevertex'] = with_overlay(sized_icon(9, 9, 'ring', LIGHT, s), sized_icon(9, 9, 'dot', ACCENT, s))
    # The profile editor's vertices and tangent handles: plain, hovered, selected.
    a['splinevertex_hover'] = with_overlay(sized_icon(9, 9, 'ring', (255, 255, 255), s),
                                           sized_icon(9, 9, 'dot', ACCENT_HOVER, s))
    a['splinevertex_selected'] = with_overlay(sized_icon(9, 9, 'ring', ACCENT, s), sized_icon(9, 9, 'dot', LIGHT, s))
    a['splinetangent'] = sized_icon(7, 7, 'ring', LIGHT, s)
    a['splinetangent_hover'] = sized_icon(7, 7, 'dot', (255, 255, 255), s)
    a['splinetangent_selected'] = sized_icon(7, 7, 'dot', ACCENT, s)
    # The profile editor window's tool row.
    a['beziersharpen'] = I('tick')
    a['beziersmooth'] = I('ring')
    a['beziermirrorangle_on'] = I('link', ACCENT)
    a['beziermirrorpos_on'] = I('handle', ACCENT)
    a['bezierlimits_on'] = I('vhandle', ACCENT)
    a['beziersnap_on'] = I('marker', ACCENT)
    # The spline shape table: shape icon, boolean modes, symmetry switch.
    a['outlineiconshape'] = I('tag')
    a['shapeboolean'] = I('maximize')
    for mode, kind in (('normal', 'maximize'), ('subtract', 'minimize'), ('intersect', 'link')):
        a['splinebool' + mode] = I(kind)
        a['splinebool' + mode + 'hover'] = I(kind, (240, 240, 245))
        a['splinebool' + mode + 'click'] = I(kind, ACCENT)
    for state, color in (('', ACCENT), ('off', DIM)):
        a['outlinesymmetry' + state] = I('unlink' if state else 'link', color)
        a['outlinesymmetry' + state + '_hover'] = I('unlink' if state else 'link', ACCENT_HOVER if not state else LIGHT)
        a['outlinesymmetry' + state + '_press'] = I('unlink' if state else 'link', ACCENT)
    return a


def layer_window_art(s):
    """The layer window: add bar, opacity link, sync-point bar, group folders, row
    frames and expand arrows."""
    I = lambda kind, color=LIGHT: icon(kind, color, 16, s)
    F = lambda fill, border=EDGE, **kw: frame(8, 8, fill, border, s=s, **kw)
    a = {}
    a['layeropacitylinkabsolute'] = I('link', ACCENT)
    a['layeropacitylinkoff'] = I('unlink', DIM)
    for name, kind, color in (('paint', 'handle', LIGHT), ('fill', 'valid', LIGHT), ('spline', 'link', LIGHT),
                              ('decal', 'tag', LIGHT), ('adjustment', 'wheel', LIGHT),
                              ('processor', 'restore', LIGHT), ('procedural', 'maximize', LIGHT)):
        a['layernew' + name] = I(kind, color)
    a['layeraddmask'] = I('ring', LIGHT)
    a['materialduplicate'] = I('restore', LIGHT)
    # The brush editor's preset import and the pen links of its parameter rows (off,
    # pressure, tilt, fade).
    a['materialimport'] = I('down', ACCENT)
    # The surface editor's eyedropper (its reference block).
    a['eyedropper'] = I('marker', LIGHT)
    a['brusheditordynamicsoff'] = I('dot', DIM)
    a['brusheditortablet'] = I('handle', ACCENT)
    a['brusheditortilt'] = I('vhandle', ACCENT)
    a['brusheditorfade'] = I('marker', ACCENT)
    a['materialgroupnew'] = I('folder', LIGHT)
    # The Materials window's presets menu.
    a['materialpresets'] = I('menu', ACCENT)
    a['materialcarvegroupnew'] = I('folder', WARN)
    a['syncpointnew'] = I('plus', GOOD)
    a['syncpointrefresh'] = I('wheel', GOOD)
    a['syncpointsettings'] = I('menu', LIGHT)
    a['materialpalettebg'] = F(FIELD, None, radius=0)
    a['layeradjustment'] = sized_icon(24, 24, 'wheel', LIGHT, s)
    a['layermaskdisabled'] = sized_icon(24, 24, 'clear', BAD, s)
    a['layerstackselectedactive'] = F(None, GOOD, radius=0, line=2.0)
    a['layerstackselectedinactive'] = F(None, DIM, radius=0, line=2.0)
    a['layerstackunselected'] = F(None, EDGE, radius=0, line=1.0)
    a['carvemaskpreview'] = F(None, WARN, radius=0, line=1.0)
    a['layerwindowcliparrow'] = I('down', (178, 178, 178))
    for carve, tint in (('', LIGHT), ('carve', WARN)):
        for state, factor in (('', 1.0), ('hover', 1.15), ('pressed', 0.8)):
            color = tuple(min(255, int(c * factor)) for c in tint)
            cap = state.capitalize()
            a['layer%sgroupopen%s' % (carve, state)] = sized_icon(24, 24, 'folder', color, s)
            a['layer%sgroupclosed%s' % (carve, cap)] = sized_icon(24, 24, 'tag', color, s)
    # The tile and channel selectors' buttons: off, on, hovered, pressed.
    a['activemapbutton'] = F(RAISED)
    a['activemapbuttonhover'] = F(HOVER)
    a['activemapbuttonactive'] = F(ACCENT)
    a['activemapbuttonhoveractive'] = F(ACCENT_HOVER)
    a['activemapbuttonpressed'] = F(PRESSED, ACCENT)
    # The Materials palette: group headers with their expand and collapse arrows, tile
    # labels (full and list-row size), the selection frames with and without the
    # keyboard, the unselected tile frame and the rename box.
    a['materialgroupframe'] = F(RAISED)
    a['materialgroupframehover'] = F(HOVER)
    a['materialgroupframeselected'] = F(RAISED, ACCENT)
    a['materialgroupexpand'] = I('right', LIGHT)
    a['materialgroupcollapse'] = I('down', LIGHT)
    for suffix in ('', 'small'):
        a['materiallabel' + suffix] = F(PANEL, None, radius=0)
        a['materiallabelhover' + suffix] = F(HOVER, None, radius=0)
        a['materiallabelselected' + suffix] = F(ACCENT, None, radius=0)
        a['materialhighlight' + suffix] = F(None, ACCENT_HOVER, line=2.0)
        a['materialhighlightempty' + suffix] = F(None, DIM, line=2.0)
    a['materialunselected'] = F(None, EDGE, radius=0)
    a['materialtextboxframe'] = F(FIELD, ACCENT)
    for state, color in (('', DIM), ('hover', LIGHT), ('pressed', ACCENT)):
        a['materialgroupcollapseup' + state] = I('up', color)
        a['materialgroupexpandleft' + state] = I('left', color)
    return a


def viewport_art(s):
    """The viewport's controls bar, separators and render progress bar."""
    I = lambda kind, color=LIGHT: icon(kind, color, 16, s)
    a = {}
    a['viewportcamera'] = I('eye')
    a['viewportoptions'] = I('menu')
    a['viewportsplit'] = I('maximize', DIM)
    a['viewportsplitvert'] = with_overlay(I('maximize', DIM), I('tick'))
    a['viewportsplithorz'] = with_overlay(I('maximize', DIM), sized_icon(16, 16, 'minimize', LIGHT, s))
    a['deletecustomanimation'] = I('close', BAD)
    a['viewportmaximize'] = I('maximize')
    a['viewportundock'] = I('up')
    a['viewportactive'] = I('dot', ACCENT)
    # The canvas's spline-plane toggle.
    a['canvassplinemode'] = I('vhandle', ACCENT)
    a['viewportlistboxbackground'] = frame(8, 8, PANEL, None, s=s, alpha=0.75)
    a['viewportlistboxhover'] = frame(8, 8, HOVER, None, s=s, alpha=0.85)
    # Their size sets the separators' thickness: 4 points either way.
    a['viewportseparator'] = flat(4, 4, EDGE, s)
    a['viewportseparatorsnap'] = flat(4, 4, ACCENT, s)
    a['viewportprogressframe'] = frame(64, 16, None, DIM, radius=3, s=s)
    a['viewportprogressdone'] = frame(64, 16, None, GOOD, radius=3, s=s)
    a['viewportprogressflash'] = frame(64, 16, None, LIGHT, radius=3, s=s)
    a['viewportprogressbar'] = flat(64, 16, ACCENT, s)
    return a


def timeline_art(s):
    """The timeline window: its ruler, range selector, time-stretch span and buttons."""
    a = {}

    def shape(w, h, inside, color, alpha=1.0):
        img = Image(w * s, h * s)
        img.fill(lambda x, y: inside(x / s, y / s), color, alpha)
        return img

    P = polygon
    bar = lambda x0, x1: rounded(x0, 3, x1, 13, 0.5)
    left = lambda x0, x1: P([(x1, 3.5), (x0, 8), (x1, 12.5)])
    right = lambda x0, x1: P([(x0, 3.5), (x1, 8), (x0, 12.5)])
    diamond = lambda cx: P([(cx, 4.5), (cx + 3.5, 8), (cx, 11.5), (cx - 3.5, 8)])
    icons = {
        'animationplay': right(4.5, 12.5),
        'animationpause': union(bar(4, 7), bar(9, 12)),
        'animationfirstframe': union(bar(3, 5), left(6, 13)),
        'animationlastframe': union(right(3, 10), bar(11, 13)),
        'animationpreviousframe': left(4.5, 11.5),
        'animationnextframe': right(4.5, 11.5),
        'animationpreviouskeyedframe': union(left(2, 8), diamond(11.5)),
        'animationnextkeyedframe': union(diamond(4.5), right(8, 14)),
        'animationloop': union(ring(circle(8, 8, 5.5), circle(8, 8, 4)), P([(11, 1.5), (15, 4.5), (11, 7)])),
        'animationautokey': circle(8, 8, 4.5),
        'animationzoomlink': union(ring(rounded(2.5, 5.5, 9, 10.5, 2.5), rounded(4, 7, 7.5, 9, 1)),
                                   ring(rounded(7, 5.5, 13.5, 10.5, 2.5), rounded(8.5, 7, 12, 9, 1))),
        'timelineeditortrim': union(segment(4, 3, 4, 13, 1.5), segment(4, 3, 6.5, 3, 1.5), segment(4, 13, 6.5, 13, 1.5),
                                    segment(12, 3, 12, 13, 1.5), segment(12, 3, 9.5, 3, 1.5),
                                    segment(12, 13, 9.5, 13, 1.5)),
        'timelineeditorhomeframe': union(P([(8, 2), (14.5, 8), (1.5, 8)]), rounded(3.5, 7.5, 12.5, 14, 0)),
    }
    for name, inside in icons.items():
        a[name] = shape(16, 16, inside, BAD if name == 'animationautokey' else LIGHT)
    # The ruler: a field with a border, frame and second ticks, key ticks, the current frame.
    a['animationtimelineviewframe'] = frame(8, 24, FIELD, None, radius=0, s=s)
    a['animationtimelineviewframeborder'] = frame(8, 24, EDGE, EDGE, radius=0, s=s)
    a['animationtimelineviewframesmarker'] = flat(1, 5, DIM, s)
    a['animationtimelineviewsecondsmarker'] = flat(1, 10, LIGHT, s)
    a['animationtimelineviewkeyedframesmarker'] = flat(3, 9, WARN, s)
    a['animationtimelineviewselectedkeyedframesmarker'] = flat(3, 9, ACCENT_HOVER, s)
    a['animationtimelineviewframemarker'] = flat(2, 24, ACCENT, s)
    a['animationtimelineviewframeinterval'] = flat(4, 24, ACCENT, s, alpha=0.35)
    # The range selector: the bar, the selected range, second ticks and the two handles.
    a['animationtimelineselectorframe'] = frame(8, 14, FIELD, s=s)
    a['animationtimelineselectorrange'] = frame(8, 14, RAISED, ACCENT, s=s)
    a['animationtimelineselectorsecondsmarker'] = flat(1, 6, DIM, s)
    handle = rounded(1, 0, 9, 16, 2)
    a['animationtimelineselectorlefthandle'] = shape(10, 16, handle, ACCENT)
    a['animationtimelineselectorrighthandle'] = shape(10, 16, handle, ACCENT)
    a['animationtimelineselectorlefthandleclicked'] = shape(10, 16, handle, ACCENT_HOVER)
    a['animationtimelineselectorrighthandleclicked'] = shape(10, 16, handle, ACCENT_HOVER)
    # The time-stretch span on the ruler and its handles.
    a['timestretchbackground'] = flat(4, 4, ACCENT, s, alpha=0.3)
    for side, pts in (('left', [(8, 0), (8, 16), (0, 8)]), ('right', [(0, 0), (8, 8), (0, 16)])):
        a['timestretch' + side + 'handle'] = shape(8, 16, P(pts), ACCENT)
        a['timestretch' + side + 'handleclicked'] = shape(8, 16, P(pts), ACCENT_HOVER)
    # The curve editor: its background (its height is the editor's), the render
    # rectangle's border, frame and second ticks, the playback line, the time-stretch
    # span, the times outside the sequence and the view, and the dimming mask.
    a['curveeditorframe'] = frame(8, 180, FIELD, None, radius=0, s=s)
    a['curveeditorframeborder'] = frame(8, 8, None, EDGE, radius=0, s=s)
    a['curveeditorsecondsmarker'] = flat(1, 8, LIGHT, s)
    a['curveeditorframesmarker'] = flat(1, 4, DIM, s, alpha=0.15)
    a['curveeditorplaybackline'] = flat(2, 8, ACCENT, s)
    a['curveeditortimestretchbackground'] = flat(4, 4, ACCENT, s, alpha=0.3)
    a['curveeditoremptybackground'] = flat(4, 4, EDGE, s, alpha=0.6)
    a['curveeditoroutofboundsoverlay'] = flat(4, 4, BG, s, alpha=0.5)
    a['curveeditortimescalelinebackgroundmask'] = flat(4, 4, EDGE, s, alpha=0.35)
    a['curveeditorresetview'] = icon('restore', LIGHT, 16, s)
    # The Keyframes window's buttons: the key styles and the display toggles.
    spline = [(2 + 12 * i / 8, 12 - 8 * (3 * (i / 8) ** 2 - 2 * (i / 8) ** 3)) for i in range(9)]
    styles = {
        'animationblendlinear': segment(2, 12, 14, 4, 1.5),
        'animationblendstep': union(segment(2, 12, 8, 12, 1.5), segment(8, 12, 8, 4, 1.5), segment(8, 4, 14, 4, 1.5)),
        'animationblendspline': union(*[segment(*spline[i], *spline[i + 1], 1.5) for i in range(8)]),
        'animationblendsplinebreak': union(segment(2, 12, 8, 4, 1.5), segment(8, 4, 14, 10, 1.5), circle(8, 4, 2)),
        'curveeditorshowvalues': union(segment(5, 3, 5, 13, 1.2), segment(11, 3, 11, 13, 1.2), segment(2, 6, 14, 6, 1.2),
                                       segment(2, 10, 14, 10, 1.2)),
        'curveeditorautofit': union(P([(8, 1.5), (12, 5.5), (4, 5.5)]), P([(8, 14.5), (12, 10.5), (4, 10.5)]),
                                    segment(8, 5, 8, 11, 1.5)),
        'curveeditorshowstacked': union(rounded(2, 2, 14, 5, 1), rounded(2, 6.5, 14, 9.5, 1), rounded(2, 11, 14, 14, 1)),
        'curveeditorshowoverlapped': union(ring(circle(6, 8, 4.5), circle(6, 8, 3)), ring(circle(10, 8, 4.5), circle(10, 8, 3))),
    }
    for name, inside in styles.items():
        a[name] = shape(16, 16, inside, LIGHT)
    # The curves: knots (light, so the curve's tint shows; selected and current-frame
    # variants), tangent handle ends and their lines, value lines, on/off blocks, the
    # lock over a locked object's track, scale previews and the key buttons.
    WHITE = (255, 255, 255)
    knot = P([(4, 0.5), (7.5, 4), (4, 7.5), (0.5, 4)])
    knot_ring = ring(knot, P([(4, 2.5), (5.5, 4), (4, 5.5), (2.5, 4)]))
    a['curveeditorkeyframe'] = shape(8, 8, knot, LIGHT, alpha=0.55)
    a['curveeditorkeyframeselected'] = shape(8, 8, knot, WHITE)
    a['curveeditorkeyframehighlighted'] = shape(8, 8, knot_ring, ACCENT_HOVER)
    a['curveeditorkeyframeselectedhighlighted'] = shape(8, 8, knot, ACCENT_HOVER)
    a['curveeditorcurvehandle'] = shape(8, 8, circle(4, 4, 3), LIGHT)
    a['curveeditorcurvehandleclicked'] = shape(8, 8, circle(4, 4, 3), ACCENT_HOVER)
    a['curveeditorlinecolor'] = flat(2, 2, LIGHT, s, alpha=0.8)
    a['curveeditorhorizontalmarker'] = flat(4, 1, DIM, s, alpha=0.2)
    a['curveeditorboolon'] = flat(4, 4, WHITE, s, alpha=0.25)
    a['curveeditorbooloff'] = flat(4, 3, WHITE, s, alpha=0.25)
    a['curveeditorlockoverlay'] = flat(4, 4, EDGE, s, alpha=0.45)
    a['curveeditortimescalelinecolor'] = flat(2, 2, ACCENT_HOVER, s)
    a['curveeditortimescaledpreview'] = shape(8, 8, knot_ring, WHITE)
    keys = {
        'animationinsertkeyframes': union(P([(8, 2), (13, 7), (8, 12), (3, 7)]), segment(8, 12.5, 8, 15, 1.5)),
        'animationdeletekeyframes': union(ring(P([(8, 2), (13, 7), (8, 12), (3, 7)]), P([(8, 4), (11, 7), (8, 10), (5, 7)])),
                                          segment(3, 2.5, 13, 12.5, 1.5)),
        'animationdeleteallkeyframes': union(ring(P([(5, 2), (9, 6), (5, 10), (1, 6)]), P([(5, 4), (7, 6), (5, 8), (3, 6)])),
                                             ring(P([(11, 6), (15, 10), (11, 14), (7, 10)]),
                                                  P([(11, 8), (13, 10), (11, 12), (9, 10)])),
                                             segment(2, 2.5, 14, 13.5, 1.5)),
    }
    for name, inside in keys.items():
        a[name] = shape(16, 16, inside, LIGHT)
    # The scale box around selected keys: edge and corner handles, border, background.
    for lit, color in (('', LIGHT), ('clicked', ACCENT_HOVER)):
        a['keyframescalerverticalhandle' + lit] = shape(4, 16, rounded(0, 0, 4, 16, 1), color)
        a['keyframescalerhorizontalhandle' + lit] = shape(16, 4, rounded(0, 0, 16, 4, 1), color)
        a['keyframescalercornerhandle' + lit] = shape(6, 6, union(rounded(0, 4, 6, 6, 0), rounded(4, 0, 6, 6, 0)), color)
    a['keyframescalerborder'] = flat(2, 2, LIGHT, s, alpha=0.6)
    a['keyframescalerbackground'] = flat(4, 4, ACCENT, s, alpha=0.15)
    return a


def scene_window_art(s):
    """The scene window: the outline's row icon per object kind (the light's is white:
    the row tints it by the light), the add-object buttons and the panel background."""
    I = lambda kind, color=LIGHT: icon(kind, color, 16, s)
    a = {}
    rows = {
        'mesh': ('valid', LIGHT), 'submesh': ('ring', DIM), 'group': ('menu', DIM), 'document': ('tag', LIGHT),
        'sky': ('dot', ACCENT), 'light': ('dot', LIGHT), 'camera': ('eye', LIGHT), 'external': ('link', DIM),
        'fog': ('wheel', DIM), 'baker': ('ring', WARN), 'bakersrc': ('up', WARN), 'bakerdst': ('down', WARN),
        'bakerdstcage': ('maximize', WARN), 'backdrop': ('minimize', LIGHT), 'shadowcatcher': ('eyeclosed', DIM),
        'turntable': ('wheel', ACCENT), 'paintproject': ('handle', GOOD), 'hair': ('vhandle', LIGHT),
    }
    for name, (kind, color) in rows.items():
        a['outlineicon' + name] = I(kind, color)
    buttons = {
        'scenenewmodel': ('down', LIGHT), 'scenenewlight': ('dot', WARN), 'scenenewcamera': ('eye', LIGHT),
        'scenenewfog': ('wheel', DIM), 'scenenewbaker': ('ring', WARN), 'scenenewpaintproject': ('handle', GOOD),
        'scenepresent': ('maximize', LIGHT), 'scenegroup': ('menu', LIGHT), 'sceneduplicate': ('restore', LIGHT),
        'delete': ('close', BAD), 'filter': ('tag', LIGHT),
    }
    for name, (kind, color) in buttons.items():
        a[name] = I(kind, color)
    a['materialpropbg'] = frame(8, 8, PANEL, None, radius=0, s=s)
    return a


def exporter_art(s):
    """The exporter window's 64-point format buttons, white for the button to tint, and
    the frame drawn over the lit one."""
    a = {}
    shapes = {'exportusd': 'ring', 'exportgltf': 'valid', 'exportviewer': 'eye', 'exportfbx': 'handle',
              'exportobj': 'maximize', 'exportdae': 'link', 'exportbundle': 'menu'}
    for name, kind in shapes.items():
        a[name] = sized_icon(64, 64, kind, (255, 255, 255), s)
    a['exportselected'] = frame(64, 64, None, ACCENT, radius=6, line=2.0, s=s)
    return a


def coverage_bgra(w, h, layers, premultiplied, samples=2):
    """BGRA8 bytes, rows top first, of colour layers painted in order: (inside, sRGB
    colour, alpha). Straight alpha keeps the sRGB values; premultiplied scales them."""
    n = samples * samples
    offsets = [(sx + 0.5) / samples for sx in range(samples)]
    # As in Image.fill: a layer that knows its box is sampled only in the pixels it can
    # touch, and one that says a pixel is wholly in or out is not sampled there; the
    # samples would say the same.
    ranges = []
    for inside, _color, _alpha in layers:
        box = getattr(inside, 'box', None)
        if box is None:
            ranges.append((0, w, 0, h))
        else:
            ranges.append((math.floor(box[0]) - 1, math.floor(box[2]) + 2,
                           math.floor(box[1]) - 1, math.floor(box[3]) + 2))
    shortcuts = [(getattr(inside, 'solid', None), getattr(inside, 'hollow', None)) for inside, _c, _a in layers]
    out = bytearray()
    for y in range(h):
        cys = [y + o for o in offsets]
        for x in range(w):
            cxs = [x + o for o in offsets]
            r = g = b = a = 0.0
            for (inside, color, alpha), (x0, x1, y0, y1), (solid, hollow) in zip(layers, ranges, shortcuts):
                if not (x0 <= x < x1 and y0 <= y < y1) or (hollow is not None and hollow(x, y)):
                    continue
                if solid is not None and solid(x, y):
                    hits = n
                else:
                    hits = 0
                    for cy in cys:
                        for cx in cxs:
                            if inside(cx, cy):
                                hits += 1
                c = alpha * hits / n
                if c <= 0.0:
                    continue
                # Straight-alpha "over" on sRGB values: good enough for flat shapes.
                na = c + a * (1.0 - c)
                mix = lambda top, under: (top * c + under * a * (1.0 - c)) / na
                r, g, b, a = mix(color[0], r), mix(color[1], g), mix(color[2], b), na
            k = a if premultiplied else 1.0
            out += bytes((int(b * k + 0.5), int(g * k + 0.5), int(r * k + 0.5), q(a)))
    return bytes(out)


def handle_art():
    """The transform gizmo's handle images, white with soft edges (the gizmo tints them):
    line images run along x (u, the line's length) and across y (v, its width); the
    centre icons are point sprites."""
    def img(w, h, inside):
        out = Image(w, h)
        out.fill(inside, (255, 255, 255))
        return out
    band = lambda h, lo, hi: lambda x, y: lo * h <= y <= hi * h
    arrow = lambda shaft_end, head_end, head_half: union(
        lambda x, y: x <= shaft_end and 6.0 <= y <= 10.0,
        polygon([(shaft_end, 8.0 - head_half), (head_end, 8.0), (shaft_end, 8.0 + head_half)]))
    cross = union(segment(16, 5, 16, 27, 2.5), segment(5, 16, 27, 16, 2.5),
                  polygon([(16, 1), (21, 7), (11, 7)]), polygon([(16, 31), (21, 25), (11, 25)]),
                  polygon([(1, 16), (7, 11), (7, 21)]), polygon([(31, 16), (25, 11), (25, 21)]))
    # The motion path's line: a white core inside a dark rim, so the path stays visible
    # over light and dark surfaces alike.
    bordered = Image(4, 16)
    bordered.fill(band(16, 0.05, 0.95), (40, 40, 40), 0.85)
    bordered.fill(band(16, 0.25, 0.75), (255, 255, 255))
    return {
        'handlebordered': bordered,
        'handlerotation': img(4, 16, band(16, 0.2, 0.8)),
        'line': img(4, 16, band(16, 0.2, 0.8)),
        'handleaxis': img(64, 16, arrow(46.0, 63.5, 7.0)),
        'handleaxisshort': img(64, 16, arrow(40.0, 54.0, 5.0)),
        # The decal tool's depth line: the shaft along the first 0.91015625 of u, the
        # arrow head on the rest (the line puts its head's base there).
        'handleaxisfull': img(256, 16, arrow(233.0, 255.5, 7.0)),
        'handlescale': img(64, 16, lambda x, y: 6.0 <= y <= 10.0),
        'handleplanartranslate': img(32, 32, cross),
        'handlepivottranslate': img(32, 32, union(cross, ring(circle(16, 16, 9), circle(16, 16, 7)))),
        'handleuniscale': img(32, 32, rounded(8, 8, 24, 24, 1)),
        'handleemptyrect': img(32, 32, ring(rounded(1, 1, 31, 31, 1), rounded(3, 3, 29, 29, 0))),
    }


def spline_overlay_art():
    """The spline tools' point, handle and widget marks: a black rim around a plain
    (grey), hover (white) or selected (green) body; the corner widget is amber until
    hovered. Sized as the marks the tools draw, in interface points."""
    looks = {'': (225, 225, 225), '_hover': (255, 255, 255), '_selected': (147, 216, 60)}

    def mark(size, rim, body, color):
        out = Image(size, size)
        out.fill(rim, (0, 0, 0))
        out.fill(body, color)
        return out
    out = {}
    for suffix, color in looks.items():
        out['splinevertex' + suffix] = mark(12, rounded(1, 1, 11, 11, 0), rounded(2, 2, 10, 10, 0), color)
        out['splinehandle' + suffix] = mark(10, circle(5, 5, 4.5), circle(5, 5, 3), color)
        corner = (242, 217, 36) if suffix == '' else color
        out['splinecornerradius' + suffix] = mark(14, circle(7, 7, 6.5), circle(7, 7, 5), corner)
        out['splinecentroid' + suffix] = mark(
            14, union(circle(7, 7, 6.5), segment(0, 7, 14, 7, 3), segment(7, 0, 7, 14, 3)),
            union(ring(circle(7, 7, 5), circle(7, 7, 2.5)), segment(1, 7, 13, 7, 1.2), segment(7, 1, 7, 13, 1.2)), color)
        out['splineBBCorner' + suffix] = mark(10, rounded(1, 1, 9, 9, 0), rounded(2, 2, 8, 8, 0), color)
        arc = lambda r0, r1: lambda x, y: (r0 * r0 <= (x - 8) ** 2 + (y - 8) ** 2 <= r1 * r1) and not (x > 8 and y < 8)
        out['splinerotate' + suffix] = mark(16, union(arc(3.5, 7.5), polygon([(8, 0), (14, 3.5), (8, 7)])),
                                            union(arc(4.5, 6.5), polygon([(9, 1.5), (12.5, 3.5), (9, 5.5)])), color)
    white = looks['_hover']
    out['splinemoldtarget'] = mark(14, ring(circle(7, 7, 6.5), circle(7, 7, 3)), ring(circle(7, 7, 5.5), circle(7, 7, 4)),
                                   white)
    out['splinemoldtarget_clicked'] = mark(14, circle(7, 7, 6.5), ring(circle(7, 7, 5.5), circle(7, 7, 2)), looks['_selected'])
    out['splinesubdividetarget'] = mark(12, circle(6, 6, 5.5), union(segment(2.5, 6, 9.5, 6, 1.6), segment(6, 2.5, 6, 9.5, 1.6)),
                                        white)
    # The tile strip tool's buttons around a hovered tile: move (a four-way cross), the
    # row arrow (pointing right; the tool turns it) and the variation chevrons.
    for suffix, color in looks.items():
        out['tilestripmove' + suffix] = mark(
            16, union(circle(8, 8, 7.5)),
            union(segment(3, 8, 13, 8, 2), segment(8, 3, 8, 13, 2), polygon([(1.5, 8), (4.5, 5), (4.5, 11)]),
                  polygon([(14.5, 8), (11.5, 5), (11.5, 11)]), polygon([(8, 1.5), (5, 4.5), (11, 4.5)]),
                  polygon([(8, 14.5), (5, 11.5), (11, 11.5)])), color)
        out['tilestriparrow' + suffix] = mark(16, polygon([(2, 1), (15, 8), (2, 15)]), polygon([(3.5, 3.5), (12.5, 8), (3.5, 12.5)]),
                                              color)
        out['tilestripvariation' + suffix] = mark(
            16, union(polygon([(0.5, 1), (8, 8), (0.5, 15), (0.5, 10.5), (3.5, 8), (0.5, 5.5)]),
                      polygon([(7, 1), (15, 8), (7, 15), (7, 10.5), (10, 8), (7, 5.5)])),
            union(polygon([(1.5, 3.5), (6.5, 8), (1.5, 12.5)]), polygon([(8, 3.5), (13, 8), (8, 12.5)])), color)
    return out


def watermark_qimg():
    """The watermark: a framed mark and three bars on a dark plate, in a QIMG of format
    BGRA8 (code 0x0104), one face, one level, its one chunk stored as it is."""
    w, h = 400, 200
    plate = rounded(0, 0, w, h, 24)
    layers = [
        (plate, (20, 20, 22), 0.55),
        (ring(rounded(4, 4, w - 4, h - 4, 20), rounded(10, 10, w - 10, h - 10, 14)), LIGHT, 1.0),
        (ring(circle(100, 100, 56), circle(100, 100, 38)), LIGHT, 1.0),
        (segment(100, 70, 100, 130, 14), ACCENT, 1.0),
        (rounded(180, 62, 360, 82, 8), LIGHT, 1.0),
        (rounded(180, 92, 330, 108, 7), LIGHT, 0.8),
        (rounded(180, 118, 300, 134, 7), DIM, 1.0),
    ]
    pixels = coverage_bgra(w, h, layers, premultiplied=False)
    # The container holds rows as images hold them in memory: bottom row first.
    pixels = b''.join(pixels[y * w * 4:(y + 1) * w * 4] for y in reversed(range(h)))
    header = b'QIMG' + struct.pack('<HHIIIHHI', 257, 0x0104, w, h, 1, 1, 1, h)
    # Chunk: stored byte count, predictor 0 (none), not compressed.
    return header + struct.pack('<IBB', len(pixels), 0, 0) + pixels


def scaleref_dds():
    """The scale reference: a standing figure filling the image's height, premultiplied
    white (the guide tints it), in an uncompressed BGRA8 DDS."""
    w, h = 128, 256
    white = (255, 255, 255)
    layers = [(union(circle(64, 17, 17),                      # head, touching the top
                     rounded(38, 38, 90, 140, 14),             # torso
                     segment(38, 50, 22, 128, 14),             # arms
                     segment(90, 50, 106, 128, 14),
                     segment(52, 132, 48, 249, 16),            # legs
                     segment(76, 132, 80, 249, 16),
                     rounded(34, 244, 60, 256, 4),             # feet, on the bottom edge
                     rounded(68, 244, 94, 256, 4)), white, 1.0)]
    pixels = coverage_bgra(w, h, layers, premultiplied=True)
    header = struct.pack('<4sIIIIIII', b'DDS ', 124, 0x100F, h, w, w * 4, 0, 1) + b'\0' * 44
    header += struct.pack('<IIIIIIII', 32, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    header += struct.pack('<IIIII', 0x1000, 0, 0, 0, 0)
    return header + pixels


def png(w, h, rows):
    """rows: list of bytes objects of RGBA8 pixels."""
    raw = b''.join(b'\x00' + r for r in rows)
    chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xFFFFFFFF)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def about_picture_png():
    """The about window's title picture, 1280 x 720 (shown at half size): a dark
    diagonal gradient with the program's ring mark in the middle, straight alpha."""
    w, h = 1280, 720
    cx, cy = w // 2, h // 2
    # The gradient depends on x + y only: each row is a slice of one strip.
    strip = bytearray()
    for i in range(w + h):
        t = i / float(w + h) * 0.35
        strip += bytes((int(BG[0] + (ACCENT[0] - BG[0]) * t), int(BG[1] + (ACCENT[1] - BG[1]) * t),
                        int(BG[2] + (ACCENT[2] - BG[2]) * t), 255))
    mark = bytes((LIGHT[0], LIGHT[1], LIGHT[2], 255))
    rows = []
    for y in range(h):
        row = bytearray(strip[y * 4:(y + w) * 4])
        dy = y - cy
        for x in range(cx - 150, cx + 151):
            dx = x - cx
            d2 = dx * dx + dy * dy
            if 120 * 120 <= d2 <= 150 * 150 or (abs(dx) <= 18 and abs(dy) <= 110):
                row[x * 4:x * 4 + 4] = mark
        rows.append(bytes(row))
    return png(w, h, rows)


def write(path, data):
    tmp = path + '.part'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)


def property_explorer_art(s):
    """The Keyframes window's property explorer rows: property (white, so the row can
    tint R, G and B), material and group icons, and the render object's row."""
    a = {}
    a['animationoutlineiconproperty'] = icon('dot', (255, 255, 255), 16, s)
    a['animationoutlineiconmaterial'] = icon('ring', ACCENT, 16, s)
    a['animationoutlineicongroup'] = icon('folder', DIM, 16, s)
    a['outlineiconrender'] = icon('camera', LIGHT, 16, s)
    return a


def baker_art(s):
    """The bake project's panel: the texture sets' size lock (locked, unlocked) and the
    quick loader's reload button (its remove button is deletecustomanimation), and the
    low-to-low row's shared result toggle (one material for every result)."""
    return {'bakerglobalresolutionlocked': icon('lock', LIGHT, 16, s),
            'bakerglobalresolutionunlocked': icon('unlock', DIM, 16, s),
            'bakersmartreload': icon('reload', LIGHT, 16, s),
            'bakerpreviewsinglemat': icon('dot', LIGHT, 16, s)}


def main(argv):
    if len(argv) != 2:
        sys.stderr.write('usage: gen_gui_art.py OUT\n')
        return 1
    out = argv[1]
    control = os.path.join(out, 'gui', 'control')
    os.makedirs(control, exist_ok=True)
    os.makedirs(os.path.join(out, 'texture'), exist_ok=True)
    for scale, suffix in ((1, ''), (2, '_2x')):
        for name, img in sorted(art(scale).items()):
            write(os.path.join(control, name + suffix + '.tga'), img.tga())
    light, dark = bytes((204, 204, 204, 255)), bytes((153, 153, 153, 255))
    rows = [b''.join(light if ((x // 8) + (y // 8)) % 2 == 0 else dark for x in range(16)) for y in range(16)]
    write(os.path.join(control, 'checkers_bg.png'), png(16, 16, rows))
    white = Image(4, 4)
    white.fill(lambda x, y: True, (255, 255, 255), samples=1)
    write(os.path.join(out, 'texture', 'white.tga'), white.tga())
    viewport = os.path.join(out, 'gui', 'viewport')
    os.makedirs(viewport, exist_ok=True)
    write(os.path.join(viewport, 'watermark.qimg'), watermark_qimg())
    write(os.path.join(viewport, 'scaleref.dds'), scaleref_dds())
    # White, so that the viewport tints each marker with its light's colour.
    for name in ('lightpoint', 'lightspot', 'lightdir', 'camera'):
        write(os.path.join(viewport, name + '.tga'), icon(name, (255, 255, 255), 32).tga())
    # The clone stamp draws its marker tinted, as straight alpha.
    write(os.path.join(viewport, 'clonestampsamplepoint.tga'), straight(icon('samplepoint', (255, 255, 255), 32)).tga())
    for name, img in sorted(handle_art().items()):
        write(os.path.join(viewport, name + '.tga'), img.tga())
    for name, img in sorted(spline_overlay_art().items()):
        write(os.path.join(viewport, name + '.tga'), img.tga())
    title = os.path.join(out, 'gui', 'title')
    os.makedirs(title, exist_ok=True)
    write(os.path.join(title, 'aboutwindow.png'), about_picture_png())
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
