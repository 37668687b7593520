#!/usr/bin/env python3
"""The flat default maps: 1 x 1 BGRA8 DDS files a subroutine samples when no map is set.

Usage: gen_flat.py OUT_DATA_DIR

Vectors are encoded as 0.5 + 0.5 v per channel (8-bit, rounded), alpha 255:
  flatnormal.dds     tangent-space normal (0, 0, 1)        -> (128, 128, 255, 255)
  flattangent.dds    anisotropy direction along the surface tangent (1, 0, 0)
                                                            -> (255, 128, 128, 255)
  flatdirection.dds  hair flow direction along the surface tangent (1, 0, 0)
                                                            -> (255, 128, 128, 255)
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lutfile  # noqa: E402

MAPS = {
    'flatnormal.dds': (0.0, 0.0, 1.0),
    'flattangent.dds': (1.0, 0.0, 0.0),
    'flatdirection.dds': (1.0, 0.0, 0.0),
}


def encode(v):
    rgb = lutfile.to_u8(0.5 + 0.5 * np.asarray(v))
    return np.array([[list(rgb) + [255]]], dtype=np.uint8)


def build(out_dir):
    for name, v in MAPS.items():
        lutfile.write_dds(os.path.join(out_dir, 'texture', name), encode(v), 'BGRA8')


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: gen_flat.py OUT_DATA_DIR')
    build(sys.argv[1])
