#!/usr/bin/env python3
"""The glint dictionary files: sizes, layer order (layer 16 g + i is level i of entry g),
normalisation, the cumulative table against the density, and the two extreme levels
against their model (one lobe; the Gaussian marginal of a large population)."""

import math
import os

import numpy as np

from lutcheck import Failures, data_path


def main():
    fails = Failures()
    pdf_path, cdf_path = data_path('glints', 'glintsPDF16f.bin'), data_path('glints', 'glintsCDF8.bin')
    fails.check(os.path.getsize(pdf_path) == 524288, 'PDF size %d' % os.path.getsize(pdf_path))
    fails.check(os.path.getsize(cdf_path) == 262144, 'CDF size %d' % os.path.getsize(cdf_path))
    pdf = np.fromfile(pdf_path, dtype='<f2').astype(np.float64).reshape(64, 16, 64, 4)
    cdf = np.fromfile(cdf_path, dtype=np.uint8).reshape(64, 16, 64, 4)[..., [2, 1, 0, 3]] / 255.0
    width = 8.0 / 64
    centres = -4 + width * (np.arange(64) + 0.5)

    fails.check(np.all(np.isfinite(pdf)) and pdf.min() >= 0, 'negative or non-finite densities')
    total = pdf.sum(axis=2) * width
    fails.check(np.abs(total - 1).max() < 0.01, 'densities do not integrate to 1: %g' % np.abs(total - 1).max())
    fails.check(np.all(np.diff(cdf, axis=2) >= 0) and np.all(cdf[:, :, -1] == 1.0), 'CDF not increasing to 1')
    fails.check(np.abs(cdf - np.cumsum(pdf, axis=2) * width).max() <= 0.5 / 255 + 0.01, 'CDF does not follow the density')

    mean = (pdf * centres[None, None, :, None]).sum(axis=2) * width
    var = (pdf * centres[None, None, :, None] ** 2).sum(axis=2) * width - mean ** 2
    # Level 0 is one lobe of width 0.08 (plus the bins' own spread): narrow everywhere.
    fails.check(var[:, 0].max() < 0.02, 'level 0 not a single narrow lobe: variance %g' % var[:, 0].max())
    # The largest population is close to the unit Gaussian marginal, in every entry and channel.
    fails.check(np.abs(var[:, 15] - 1).max() < 0.05 and np.abs(mean[:, 15]).max() < 0.05,
                'level 15 not near N(0, 1): variance %g..%g' % (var[:, 15].min(), var[:, 15].max()))
    gauss = np.array([math.erf((c + width / 2) / math.sqrt(2)) - math.erf((c - width / 2) / math.sqrt(2))
                      for c in centres]) / 2 / width
    fails.check(np.abs(pdf[:, 15] - gauss[None, :, None]).max() < 0.05, 'level 15 density off the Gaussian')
    # Populations grow with the level: the spread of the variance across the dictionary shrinks
    # (level 0, a single lobe, always has the lobe's variance).
    spread = var.std(axis=(0, 2))
    fails.check(spread[12:].max() < spread[1:4].min(), 'levels not ordered by population: %s' % np.round(spread, 3))
    # Channels are independent distributions.
    fails.check(not np.allclose(pdf[:, 3, :, 0], pdf[:, 3, :, 1]), 'channels repeat one distribution')
    fails.finish()


if __name__ == '__main__':
    main()
