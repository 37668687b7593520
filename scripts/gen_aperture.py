#!/usr/bin/env python3
"""Generates the preset bokeh aperture shapes.

  gen_aperture.py WORK_DIR

WORK_DIR/Circle.tga: the default circular aperture, 256 x 256, white inside a disc that
touches the image's edges and black outside, with the edge antialiased by 4 x 4
supersampling; alpha is opaque. The build packs it into data/texture/aperture/Circle.qimg.
"""

import os
import sys

SIZE = 256
SUB = 4


def tga(width, height, grey):
    """32-bit uncompressed TGA, origin top-left; grey is a flat list of 0..255."""
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    width & 255, width >> 8, height & 255, height >> 8, 32, 0x28])
    body = bytearray()
    for g in grey:
        body += bytes((g, g, g, 255))
    return header + bytes(body)


def circle():
    r = SIZE / 2.0
    values = []
    for y in range(SIZE):
        for x in range(SIZE):
            inside = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    dx = x + (sx + 0.5) / SUB - r
                    dy = y + (sy + 0.5) / SUB - r
                    if dx * dx + dy * dy <= r * r:
                        inside += 1
            values.append(int(round(255.0 * inside / (SUB * SUB))))
    return values


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: gen_aperture.py WORK_DIR\n")
        return 2
    os.makedirs(sys.argv[1], exist_ok=True)
    with open(os.path.join(sys.argv[1], "Circle.tga"), "wb") as f:
        f.write(tga(SIZE, SIZE, circle()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
