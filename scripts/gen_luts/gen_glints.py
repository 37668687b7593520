#!/usr/bin/env python3
"""The glint dictionary: marginal slope distributions of discrete microfacet populations.

Usage: gen_glints.py OUT_DATA_DIR   (writes OUT/texture/glints/glintsPDF16f.bin, glintsCDF8.bin)

Model: discrete-microfacet glints in the manner of Chermain et al. (procedural physically
based glints, 2020): a surface patch holds a finite population of microfacets whose slopes
follow a Beckmann distribution of unit width; its 1D marginal slope distribution is a sum
of narrow lobes, one per microfacet, which tends to the Gaussian marginal as the
population grows. The dictionary holds 64 entries (groups) of four independent
distributions each (the R, G, B, A channels), every distribution at 16 levels:
  level i (0..15) is the population of 2^i microfacets, the first 2^i of one fixed random
  sequence of slopes, so levels of one distribution are nested;
  each microfacet is a Gaussian lobe of width s = 0.08 centred at a slope drawn from
  N(0, 1 - s^2) (rounded to a multiple of 1/256 and clipped to [-6, 6]), so every level
  has unit variance on average;
  texel t holds the lobes' mean density over the bin [-4 + t/8, -4 + (t+1)/8] of slopes
  [-4, 4], renormalised to the bins so sum(density) * (1/8) = 1.
Files, layer L = 16 g + i (g the entry, i the level), texels t = 0..63, channels RGBA:
  glintsPDF16f.bin: 1024 layers x 64 texels x 4 half floats = 524288 bytes
  glintsCDF8.bin:   1024 layers x 64 texels x 4 bytes, B G R A order (BGRA8 texels): the
                    cumulative distribution at the right edge of each bin, 255 = 1,
                    = 262144 bytes
The random sequence is numpy's PCG64 seeded with 0x6c696e74; the output depends only
on it.
"""

import os
import sys

import numpy as np
from scipy.special import erf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lutfile  # noqa: E402

ENTRIES, LEVELS, BINS, CHANNELS = 64, 16, 64, 4
LOBE = 0.08
RANGE = 4.0
SEED = 0x6c696e74
QUANTUM = 256  # slopes are rounded to multiples of 1/256
GRID = 6 * QUANTUM  # and clipped to [-6, 6]


def slopes():
    rng = np.random.Generator(np.random.PCG64(SEED))
    return rng.standard_normal((ENTRIES, CHANNELS, 1 << (LEVELS - 1))) * np.sqrt(1.0 - LOBE * LOBE)


def bin_edges():
    return np.linspace(-RANGE, RANGE, BINS + 1)


def tables():
    """PDF and CDF arrays shaped (ENTRIES, LEVELS, BINS, CHANNELS)."""
    q = np.clip(np.rint(slopes() * QUANTUM), -GRID, GRID).astype(np.int64) + GRID
    edges = bin_edges()
    width = edges[1] - edges[0]
    grid = (np.arange(2 * GRID + 1) - GRID) / QUANTUM
    # Lobe CDF at each bin edge for a microfacet at each grid slope.
    phi = 0.5 * (1.0 + erf((edges[None, :] - grid[:, None]) / (LOBE * np.sqrt(2.0))))
    pdf = np.zeros((ENTRIES, LEVELS, BINS, CHANNELS))
    cdf = np.zeros_like(pdf)
    for g in range(ENTRIES):
        for c in range(CHANNELS):
            counts = np.stack([np.bincount(q[g, c, :1 << i], minlength=2 * GRID + 1) / (1 << i)
                               for i in range(LEVELS)])
            cum = counts @ phi
            mass = np.diff(cum, axis=1)
            mass /= mass.sum(axis=1, keepdims=True)
            pdf[g, :, :, c] = mass / width
            cdf[g, :, :, c] = np.cumsum(mass, axis=1)
    return pdf, cdf


def build(out_dir):
    pdf, cdf = tables()
    folder = os.path.join(out_dir, 'texture', 'glints')
    lutfile.write_atomic(os.path.join(folder, 'glintsPDF16f.bin'), pdf.astype('<f2').tobytes())
    bgra = lutfile.to_u8(cdf)[..., [2, 1, 0, 3]]
    lutfile.write_atomic(os.path.join(folder, 'glintsCDF8.bin'), np.ascontiguousarray(bgra).tobytes())


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: gen_glints.py OUT_DATA_DIR')
    build(sys.argv[1])
