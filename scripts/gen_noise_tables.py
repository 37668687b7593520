#!/usr/bin/env python3
"""Writes the low-discrepancy sample tables the renderers bind, under <data>/texture/noise/:

  sobol256.dds, sobol256_hybrid.dds   the first 256 points of the unscrambled Sobol
                                      sequence: 256 x DIMENSIONS texels of 32-bit float,
                                      column = sample index, row = dimension; the file's
                                      last row is dimension 0, so that once read (bottom
                                      row first) row d of the image is dimension d
  scramble<N>.dds, rank<N>.dds        per-pixel scrambling and ranking tiles for sample
                                      budgets N = 1, 2, 4 ... 256: TILE x TILE BGRA8,
                                      four dimensions per texel

Sobol points are built from the primitive polynomials and initial direction numbers
below (the widely published Joe-Kuo set for the first dimensions). The tiles hold
hashed per-pixel values, seeded per budget; every file is the same on every run.

usage: gen_noise_tables.py <data folder>
"""
import os
import struct
import sys

DIMENSIONS = 16
SAMPLES = 256
TILE = 128
BITS = 32

# (degree s, coefficients a, initial m values) for dimensions 2, 3, ...
DIRECTIONS = [
    (1, 0, [1]),
    (2, 1, [1, 3]),
    (3, 1, [1, 3, 1]),
    (3, 2, [1, 1, 1]),
    (4, 1, [1, 1, 3, 3]),
    (4, 4, [1, 3, 5, 13]),
    (5, 2, [1, 1, 5, 5, 17]),
    (5, 4, [1, 1, 5, 5, 5]),
    (5, 7, [1, 1, 7, 11, 19]),
    (5, 11, [1, 1, 5, 1, 1]),
    (5, 13, [1, 1, 1, 3, 11]),
    (5, 14, [1, 3, 5, 5, 31]),
    (6, 1, [1, 3, 3, 9, 7, 49]),
    (6, 13, [1, 1, 1, 15, 21, 21]),
    (6, 16, [1, 3, 1, 13, 27, 49]),
]


def direction_numbers(dim):
    """The BITS direction numbers v[1..BITS] of one dimension, scaled by 2^BITS."""
    if dim == 0:
        return [1 << (BITS - i) for i in range(1, BITS + 1)]
    s, a, m = DIRECTIONS[dim - 1]
    v = [0] * (BITS + 1)
    for i in range(1, s + 1):
        v[i] = m[i - 1] << (BITS - i)
    for i in range(s + 1, BITS + 1):
        x = v[i - s] ^ (v[i - s] >> s)
        for k in range(1, s):
            x ^= ((a >> (s - 1 - k)) & 1) * v[i - k]
        v[i] = x
    return v[1:]


def sobol_points(count, dims):
    """points[d][i]: the i-th point's coordinate in dimension d, in [0, 1)."""
    out = []
    for d in range(dims):
        v = direction_numbers(d)
        x = 0
        column = [0.0]
        for i in range(1, count):
            c = (i - 1) ^ ((i - 1) >> 1) ^ (i ^ (i >> 1))  # the bit that changed in Gray code
            x ^= v[(c & -c).bit_length() - 1]
            column.append(x / float(1 << BITS))
        out.append(column)
    return out


def dds(width, height, fourcc, bits, pixels, dxgi=None):
    """A DDS file of one mip; fourcc formats, or DXGI formats through the DX10 header."""
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x8
    pitch = width * bits // 8
    pf_flags = 0x4
    header = struct.pack("<4sIIIIIII", b"DDS ", 124, flags, height, width, pitch, 0, 1)
    header += b"\0" * 44
    code = b"DX10" if dxgi is not None else struct.pack("<I", fourcc)
    header += struct.pack("<II4sIIIII", 32, pf_flags, code, 0, 0, 0, 0, 0)
    header += struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    if dxgi is not None:
        header += struct.pack("<IIIII", dxgi, 3, 0, 1, 0)
    return header + pixels


def hash32(x):
    x &= 0xFFFFFFFF
    x ^= x >> 16
    x = (x * 0x7FEB352D) & 0xFFFFFFFF
    x ^= x >> 15
    x = (x * 0x846CA68B) & 0xFFFFFFFF
    x ^= x >> 16
    return x


def tile(seed):
    data = bytearray()
    for y in range(TILE):
        for x in range(TILE):
            data += struct.pack("<I", hash32((y * TILE + x) ^ hash32(seed)))
    return bytes(data)


def write(path, data):
    tmp = path + ".part%d" % os.getpid()
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = os.path.join(sys.argv[1], "texture", "noise")
    os.makedirs(folder, exist_ok=True)
    points = sobol_points(SAMPLES, DIMENSIONS)
    table = b"".join(struct.pack("<%df" % SAMPLES, *points[d]) for d in reversed(range(DIMENSIONS)))
    for name in ("sobol256.dds", "sobol256_hybrid.dds"):
        write(os.path.join(folder, name), dds(SAMPLES, DIMENSIONS, 114, 32, table))
    for i in range(9):
        n = 1 << i
        write(os.path.join(folder, "scramble%d.dds" % n), dds(TILE, TILE, 0, 32, tile(2 * n), dxgi=87))
        write(os.path.join(folder, "rank%d.dds" % n), dds(TILE, TILE, 0, 32, tile(2 * n + 1), dxgi=87))


if __name__ == "__main__":
    main()
