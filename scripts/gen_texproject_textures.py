#!/usr/bin/python3
"""Writes the neutral textures texture projects put in place of missing tiles:
gen_texproject_textures.py OUT

  OUT/texture/blackTransparent.tga   4 x 4, RGBA 0 0 0 0

32-bit uncompressed TGA, origin top-left. Standard library only; the same bytes on every run.
"""

import os
import struct
import sys


def tga(width, height, rgba):
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    r, g, b, a = rgba
    return header + bytes((b, g, r, a)) * (width * height)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = os.path.join(argv[1], 'texture')
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, 'blackTransparent.tga')
    tmp = path + '.%d.tmp' % os.getpid()
    with open(tmp, 'wb') as f:
        f.write(tga(4, 4, (0, 0, 0, 0)))
    os.replace(tmp, path)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
