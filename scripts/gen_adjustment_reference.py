#!/usr/bin/python3
"""Independent reference for the adjustment layers, written with Python's colorsys and
numpy from the published formulas: hue and saturation on stored values (hexcone HSV,
hue turned and wrapped, saturation and value scaled and capped at 1, contrast about
0.5), and the levels function sampled into a 256-entry table. Writes one line per
case: its name, then its values as floats.

Usage: gen_adjustment_reference.py OUTPUT"""

import colorsys
import sys

import numpy as np

STORED = (51 / 255.0, 102 / 255.0, 153 / 255.0)

# name: (hue, saturation, value, contrast)
HSV_CASES = {
    "hsv_defaults": (0.0, 1.0, 1.0, 1.0),
    "hsv_turned": (0.25, 0.5, 1.2, 1.3),
    "hsv_wrap": (0.9, 1.0, 1.0, 1.0),
    "hsv_capped": (0.0, 4.0, 4.0, 1.0),
    "hsv_flat": (0.0, 1.0, 1.0, 0.0),
}

# name: (input black, gamma, input white, output black, output white)
LEVELS_CASES = {
    "levels_defaults": (0.0, 1.0, 1.0, 0.0, 1.0),
    "levels_mid": (0.2, 2.0, 0.8, 0.1, 0.9),
    "levels_step": (0.5, 1.0, 0.5, 0.0, 1.0),
    "levels_gamma_floor": (0.0, 0.01, 1.0, 0.0, 1.0),
    "levels_swapped_in": (0.8, 1.0, 0.2, 0.0, 1.0),
    "levels_swapped_out": (0.0, 1.0, 1.0, 1.0, 0.0),
}


def hsv_filter(rgb, hue, saturation, value, contrast):
    h, s, v = colorsys.rgb_to_hsv(*rgb)
    h = (h + hue) % 1.0
    s = min(s * saturation, 1.0)
    v = min(v * value, 1.0)
    out = np.array(colorsys.hsv_to_rgb(h, s, v))
    return np.clip((out - 0.5) * contrast + 0.5, 0.0, 1.0)


def levels(x, black, gamma, white, out_black, out_white):
    lo = min(black, white)
    span = max(max(black, white) - lo, 0.001)
    exponent = 1.0 / gamma if gamma > 0.01 else 100.0
    w = np.clip((x - lo) / span, 0.0, 1.0) ** exponent
    return w * out_white + (1.0 - w) * out_black


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    lines = []
    for name, case in HSV_CASES.items():
        lines.append(name + " " + " ".join("%.9g" % v for v in hsv_filter(STORED, *case)))
    x = np.arange(256, dtype=np.float64) / 255.0
    for name, case in LEVELS_CASES.items():
        lines.append(name + " " + " ".join("%.9g" % v for v in levels(x, *case)))
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
