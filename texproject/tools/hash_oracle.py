#!/usr/bin/python3
"""Independent FNV-1 oracle for the texture project's content hashes.

Prints the expected values the unit tests compare against; run it after changing
what a hash feeds and paste the new figures into the tests together with the change.
"""
import struct

BASIS, PRIME, MASK = 0xCBF29CE484222325, 0x100000001B3, (1 << 64) - 1


def fnv1(data, h=BASIS):
    for b in data:
        h = ((h * PRIME) & MASK) ^ b
    return h


def channel_format(srgb, perceptual, bits, components, is_float, flip_y, seed=BASIS):
    return fnv1(struct.pack("<BBiiB3xB", srgb, perceptual, bits, components, is_float, flip_y), seed)


def tile_desc(link, height, u, v, matname, active):
    return fnv1(struct.pack("<Biii", link, height, u, v) + matname.encode() + bytes([active]))


def painting_tile(desc_hash, is_udim, scale_bias):
    return fnv1(struct.pack("<QB4f", desc_hash, is_udim, *scale_bias))


def perf(switches):
    return fnv1(bytes(switches))


DEFAULT_FORMATS = [7, 1, 0, 0, 5, 5, 5, 5, 5, 5, 5, 0, 7, 0, 0, 5, 1, 0, 0, 5, 0, 1, 5, 5]


def options(channel, uvpad=16, formats=DEFAULT_FORMATS, width=4096, height=4096):
    data = struct.pack("<IIfIIi", width, height, 20.0, 2, 1, 0)
    if channel != 0:
        data += struct.pack("<ffBIBBII", 0.9, 0.1, 1, uvpad, 0, 1, 0, 0)
    if channel < 24:
        data += struct.pack("<I", formats[channel])
    else:
        data += struct.pack("<Q", fnv1(struct.pack("<24I", *formats)))
    return fnv1(data)


if __name__ == "__main__":
    print("options mask        %#018x" % options(0))
    print("options albedo      %#018x" % options(2))
    print("options albedo pad8 %#018x" % options(2, uvpad=8))
    print("options all         %#018x" % options(24))
    print("perf start          %#018x" % perf([1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1]))
    print("perf V404           %#018x" % perf([0, 0, 0, 0, 1] + [0] * 13))
    print("perf V405Classic    %#018x" % perf([1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1]))
    print("format default      %#018x" % channel_format(1, 0, 8, 4, 0, 0))
    print("format default flip %#018x" % channel_format(1, 0, 8, 4, 0, 1))
    print("format R16F seed 7  %#018x" % channel_format(0, 1, 16, 1, 1, 0, 7))
    d = tile_desc(1, 2048, 1, 1, "Body", 1)
    print("tile desc           %#018x" % d)
    print("painting tile       %#018x" % painting_tile(d, 1, (1.0, 1.0, 0.0, 0.0)))
