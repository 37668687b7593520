#!/usr/bin/python3
"""Writes the noise textures of the raster shadows: gen_shadow_noise.py OUT

  OUT/texture/rotationNoise.tga          64 x 64 RGBA: (cos a, sin a) of a random angle
                                          in red and green (as c / 2 + 0.5), blue and
                                          alpha a second uniform value and 255
  OUT/texture/noise/bluenoise256.dds     256 x 256 BGRA8 (DXGI 87): four decorrelated
                                          channels of interleaved gradient noise, each
                                          channel's offset set by a hash of its index

Standard library only; the same bytes on every run.
"""

import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_noise_tables import dds, hash32, write  # noqa: E402


def tga(width, height, pixels):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    return header + pixels


def rotation_noise(size):
    data = bytearray()
    for y in range(size):
        for x in range(size):
            h = hash32(y * size + x + 0x9E3779B9)
            a = (h & 0xFFFF) / 65536.0 * 2.0 * math.pi
            r = int(round((math.cos(a) * 0.5 + 0.5) * 255))
            g = int(round((math.sin(a) * 0.5 + 0.5) * 255))
            b = (h >> 16) & 0xFF
            data += bytes((b, g, r, 255))
    return bytes(data)


def blue_noise(size):
    data = bytearray()
    for y in range(size):
        for x in range(size):
            px = []
            for c in range(4):
                off = hash32(c + 1) & 0xFF
                v = math.fmod(52.9829189 * math.fmod(0.06711056 * (x + off) + 0.00583715 * (y + 3 * off), 1.0), 1.0)
                px.append(int(v * 255.0) & 0xFF)
            data += bytes((px[2], px[1], px[0], px[3]))
    return bytes(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    textures = os.path.join(sys.argv[1], "texture")
    noise = os.path.join(textures, "noise")
    os.makedirs(noise, exist_ok=True)
    write(os.path.join(textures, "rotationNoise.tga"), tga(64, 64, rotation_noise(64)))
    write(os.path.join(noise, "bluenoise256.dds"), dds(256, 256, 0, 32, blue_noise(256), dxgi=87))


if __name__ == "__main__":
    main()
