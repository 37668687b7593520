#!/usr/bin/env python3
"""Generates the film grain and dirt images of the post chain.

  gen_post_grain.py DATA_DIR WORK_DIR

DATA_DIR/texture/grain/dirt.tga: the dirt sprite atlas, 512 x 256 grey, 16 x 8 cells of
32 x 32 pixels, one scratch, hair or stain per cell (bright where there is dirt).
WORK_DIR/<name>.tga: the six grain patterns, 256 x 256, tileable, which the build packs
into DATA_DIR/texture/grain/<name>.qimg: film_grain_* single-channel grey (stored in all
three channels), digital_grain_* colour noise; fine, medium and coarse grains are noise
blurred over 1, 2 and 4 pixels. Everything comes from a fixed seed: the files are the
same on every build.
"""

import math
import os
import sys

SIZE = 256


class Rng:
    """A 32-bit linear congruential generator: the same numbers on every machine."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def unit(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.state >> 8) / float(1 << 24)


def tga(width, height, rgb):
    """32-bit uncompressed TGA, origin top-left; rgb is a flat list of (r, g, b)."""
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    width & 255, width >> 8, height & 255, height >> 8, 32, 0x28])
    body = bytearray()
    for r, g, b in rgb:
        body += bytes((b, g, r, 255))
    return header + bytes(body)


def blur(values, radius):
    """Box blur with wrap-around, so the pattern stays tileable."""
    if radius <= 0:
        return values
    out = list(values)
    for axis in (0, 1):
        src = out
        out = [0.0] * (SIZE * SIZE)
        for y in range(SIZE):
            for x in range(SIZE):
                total = 0.0
                for d in range(-radius, radius + 1):
                    if axis == 0:
                        total += src[y * SIZE + (x + d) % SIZE]
                    else:
                        total += src[((y + d) % SIZE) * SIZE + x]
                out[y * SIZE + x] = total / (2 * radius + 1)
    return out


def normalised(values):
    """Stretches the values to mean 0.5 with a standard deviation of 0.15."""
    mean = sum(values) / len(values)
    var = sum((v - mean) ** 2 for v in values) / len(values)
    scale = 0.15 / math.sqrt(var) if var > 0 else 0.0
    return [min(1.0, max(0.0, 0.5 + (v - mean) * scale)) for v in values]


def noise(rng, radius):
    return normalised(blur([rng.unit() for _ in range(SIZE * SIZE)], radius))


def byte(v):
    return int(round(v * 255))


def dirt_atlas(rng):
    width, height, cell = 512, 256, 32
    pixels = [0.0] * (width * height)
    for index in range(128):
        ox, oy = (index % 16) * cell, (index // 16) * cell
        kind = index % 3
        if kind == 0:  # a scratch: a thin line across the cell
            angle = rng.unit() * math.pi
            dx, dy = math.cos(angle), math.sin(angle)
            for step in range(-14, 15):
                x, y = int(16 + dx * step), int(16 + dy * step)
                if 0 <= x < cell and 0 <= y < cell:
                    pixels[(oy + y) * width + ox + x] = 0.8
        elif kind == 1:  # a hair: a wandering curve
            x, y = 4.0 + rng.unit() * 4, 4.0 + rng.unit() * 24
            heading = rng.unit() * 0.6 - 0.3
            for _ in range(40):
                heading += rng.unit() * 0.4 - 0.2
                x += math.cos(heading) * 0.6
                y += math.sin(heading) * 0.6
                if 0 <= int(x) < cell and 0 <= int(y) < cell:
                    pixels[(oy + int(y)) * width + ox + int(x)] = 1.0
        else:  # a stain: a soft blot
            radius = 4 + rng.unit() * 8
            for y in range(cell):
                for x in range(cell):
                    d = math.hypot(x - 16, y - 16) / radius
                    if d < 1:
                        pixels[(oy + y) * width + ox + x] = 0.6 * (1 - d * d)
    return tga(width, height, [(byte(v),) * 3 for v in pixels])


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    data_dir, work_dir = argv[1], argv[2]
    grain_dir = os.path.join(data_dir, 'texture', 'grain')
    os.makedirs(grain_dir, exist_ok=True)
    os.makedirs(work_dir, exist_ok=True)
    rng = Rng(20240601)
    with open(os.path.join(grain_dir, 'dirt.tga'), 'wb') as f:
        f.write(dirt_atlas(rng))
    for tiling, radius in (('fine', 0), ('medium', 1), ('coarse', 2)):
        grey = noise(rng, radius)
        with open(os.path.join(work_dir, 'film_grain_%s.tga' % tiling), 'wb') as f:
            f.write(tga(SIZE, SIZE, [(byte(v),) * 3 for v in grey]))
        channels = [noise(rng, radius) for _ in range(3)]
        with open(os.path.join(work_dir, 'digital_grain_%s.tga' % tiling), 'wb') as f:
            f.write(tga(SIZE, SIZE, [(byte(r), byte(g), byte(b)) for r, g, b in zip(*channels)]))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
