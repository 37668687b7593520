#!/usr/bin/env python3
"""The flat default maps are single BGRA8 texels holding the encoded default vectors."""

import os

from lutcheck import Failures, data_path, lutfile

EXPECTED = {
    'flatnormal.dds': (128, 128, 255, 255),
    'flattangent.dds': (255, 128, 128, 255),
    'flatdirection.dds': (255, 128, 128, 255),
}


def main():
    fails = Failures()
    for name, rgba in EXPECTED.items():
        path = data_path(name)
        fails.check(os.path.getsize(path) == 128 + 4, '%s: size %d' % (name, os.path.getsize(path)))
        with open(path, 'rb') as f:
            raw = f.read()
        # Stored blue first, as BGRA8 texels are.
        fails.check(tuple(raw[128:132]) == (rgba[2], rgba[1], rgba[0], rgba[3]), '%s: bytes %s' % (name, tuple(raw[128:])))
        fmt, img = lutfile.read_dds(path)
        fails.check(fmt == 'BGRA8' and img.shape == (1, 1, 4) and tuple(img[0, 0]) == rgba,
                    '%s: %s %s' % (name, fmt, img.reshape(-1)))
    fails.finish()


if __name__ == '__main__':
    main()
