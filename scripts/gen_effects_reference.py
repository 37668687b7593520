#!/usr/bin/python3
"""Independent reference for the effects' look-up tables, written with numpy from the
ramp model's description: evaluation (two-stop blend through the weight, segment
splines, smooth and HSV modes), the prepared stops and the 512 16-bit texels, and the
carve ramp. Writes one line per table: its name, then 512 x 4 integers.

Usage: gen_effects_reference.py OUTPUT"""

import math
import sys

import numpy as np


def encode(c):
    return c * 12.92 if c <= 0.0031308 else math.pow(c, 1.0 / 2.4) * 1.055 - 0.055


def decode(c):
    return c * 0.07739938 if c <= 0.04045 else math.pow((c + 0.055) / 1.055, 2.4)


def rgb_to_hsv(c):
    r, g, b = c[0], c[1], c[2]
    mx, mn = max(r, g, b), min(r, g, b)
    d = mx - mn
    h = s = 0.0
    if d != 0.0:
        if r == mx:
            h = (g - b) / d
            if h < 0.0:
                h += 6.0
        elif g == mx:
            h = (b - r) / d + 2.0
        else:
            h = (r - g) / d + 4.0
        h *= 60.0
        s = d / mx
    return np.array([h, s, mx])


def hsv_to_rgb(hsv):
    h = hsv[0]
    if h >= 360.0:
        h -= 360.0
    if h < 0.0:
        h += 360.0
    h = min(h, 360.0) / 60.0
    c = hsv[1] * hsv[2]
    x = (1.0 - abs(math.fmod(h, 2.0) - 1.0)) * c
    m = hsv[2] - c
    table = [(c, x, 0), (x, c, 0), (0, c, x), (0, x, c), (x, 0, c), (c, 0, x)]
    r, g, b = table[min(int(h), 5)]
    return np.array([r + m, g + m, b + m])


def nearest_degree(angle, reference):
    d = math.fmod(angle - reference, 360.0)
    if d > 180.0:
        d -= 360.0
    elif d <= -180.0:
        d += 360.0
    return reference + d


def spline(x, k, c):
    u = (x - k[1]) / (k[2] - k[1])
    l = c[1] + (x - k[1]) * (c[2] - c[0]) / (k[2] - k[0])
    m = c[1] + u * (c[2] - c[1])
    r = c[2] + (x - k[2]) * (c[3] - c[1]) / (k[3] - k[1])
    return (1 - u) ** 2 * l + 2 * u * (1 - u) * m + u * u * r


class Stop:
    def __init__(self, color, position, weight, fraction):
        self.color = np.array(color, dtype=np.float64)
        self.position = position
        self.weight = weight
        self.fraction = fraction


def add_stop(stops, position, weight, color):
    if stops:
        p = stops[-1].position
        if weight == -1.0:
            weight = (p + position) / 2
        fraction = (weight - p) / (position - p) if position != p else 0.5
    else:
        fraction = 0.0
    stops.append(Stop(color, position, weight, fraction))


def evaluate(x, stops, smooth, hsv):
    result = np.array([0.0, 0.0, 0.0, 1.0])
    n = len(stops)
    if n == 0:
        return result
    if x <= stops[0].position:
        result = stops[0].color.copy()
    elif x >= stops[-1].position:
        result = stops[-1].color.copy()
    elif n == 2:
        a, b = stops
        mid = (a.color + b.color) / 2
        w = b.weight
        if x < w:
            t = (x - a.position) / (w - a.position)
            result = a.color * (1 - t) + mid * t
        else:
            t = (x - w) / (b.position - w)
            result = mid * (1 - t) + b.color * t
    else:
        for i in range(1, n):
            A, B = stops[i - 1], stops[i]
            if not (A.position <= x <= B.position):
                continue
            a, b = A.color, B.color
            mid = (a + b) / 2
            w = B.weight
            if not smooth and hsv:
                if x < w:
                    s0, e0, t = a, mid, (x - A.position) / (w - A.position)
                else:
                    s0, e0, t = mid, b, (x - w) / (B.position - w)
                s, e = rgb_to_hsv(s0), rgb_to_hsv(e0)
                e[0] = nearest_degree(e[0], s[0])
                rgb = hsv_to_rgb(s + (e - s) * t)
            else:
                if not smooth:
                    if x < w:
                        k = [A.position - 1, A.position, w, B.position]
                        v = [a, a, mid, b]
                    else:
                        k = [A.position, w, B.position, B.position + 1]
                        v = [a, mid, b, b]
                elif x < w:
                    p = (stops[i - 2].color + a) / 2 if i >= 2 else a
                    k = [A.weight, A.position, w, B.position]
                    v = [p, a, mid, b]
                else:
                    nx = (b + stops[i + 1].color) / 2 if i + 1 < n else b
                    k = [A.position, w, B.position, A.weight]
                    v = [a, mid, b, nx]
                if smooth:
                    for j in range(1, 4):
                        if not k[j] > k[j - 1]:
                            k[j] = k[j - 1] + 0.0001
                if smooth and hsv:
                    ref = rgb_to_hsv(a)
                    h = [rgb_to_hsv(c) for c in v]
                    for hh in h:
                        hh[0] = nearest_degree(hh[0], ref[0])
                    out = [spline(x, k, [hh[comp] for hh in h]) for comp in range(3)]
                    rgb = hsv_to_rgb(np.array(out))
                else:
                    rgb = np.array([spline(x, k, [c[comp] for c in v]) for comp in range(3)])
            result = np.array([rgb[0], rgb[1], rgb[2], 1.0])
    result[:3] = np.clip(result[:3], 0.0, 1.0)
    return result


def prepared(stops):
    copy = [Stop(s.color.copy(), s.position, s.weight, s.fraction) for s in stops]
    first = copy[0]
    copy.sort(key=lambda s: s.position)
    copy[0].fraction = 0.5
    copy[0].weight = copy[0].position - 0.0001
    for i in range(1, len(copy)):
        if copy[i] is first:
            copy[i].fraction = 0.5
            copy[i].weight = (copy[i].position + copy[i - 1].position) / 2
    for i in range(1, len(copy)):
        p, h = copy[i - 1].position, copy[i].position
        copy[i].weight = max(p, min(h, p + copy[i].fraction * (h - p)))
    return copy


def texels(stops, smooth, hsv, srgb, evaluator=evaluate):
    prep = prepared(stops)
    if srgb:
        for s in prep:
            s.color[:3] = [encode(c) for c in s.color[:3]]
    out = np.zeros((512, 4), dtype=np.int64)
    for i in range(512):
        v = evaluator(i / 511, prep, smooth, hsv)
        rgb = v[:3]
        if srgb:
            rgb = np.array([decode(c) for c in rgb])
        out[i, :3] = np.floor(np.clip(rgb, 0.0, 1.0) * 65535)
        out[i, 3] = 65535
    return out


def carve(t, stops, smooth, hsv):
    result = np.array([0.0, 0.0, 0.0, 1.0])
    if len(stops) < 2:
        return result
    for i in range(1, len(stops)):
        e, g = stops[i - 1].position, stops[i].position
        if e <= t < g:
            length = max(g - e, 0.001)
            h = (stops[i].weight - e) / length
            if h < 0.5:
                l = (1 - 2 * h) * 10 + 2 * h
            else:
                hp = (h - 0.5) * 2
                l = hp * 0.01 + (1 - hp)
            r = min(max((t - e) / length, 0.0), 1.0)
            p = r ** (1 / l) if l > 0.01 else r ** 100
            v = min(max(p * length + e, 0.0), 1.0)
            result = np.array([v, v, v, 1.0])
        elif i == len(stops) - 1 and t == g:
            result = np.array([1.0, 1.0, 1.0, 1.0])
    return result


def main():
    w025 = []
    add_stop(w025, 0.0, -1.0, [0, 0, 0, 1])
    add_stop(w025, 1.0, 0.25, [1, 1, 1, 1])
    three = []
    add_stop(three, 0.0, -1.0, [1, 0, 0, 1])
    add_stop(three, 0.4, 0.3, [0, 1, 0, 1])
    add_stop(three, 1.0, 0.8, [0, 0, 1, 1])
    carve_stops = []
    add_stop(carve_stops, 0.0, -1.0, [0, 0, 0, 1])
    add_stop(carve_stops, 0.25, 0.05, [0.5, 0.5, 0.5, 1])
    add_stop(carve_stops, 1.0, 0.625, [1, 1, 1, 1])
    tables = {
        "lut_w025_lin": texels(w025, True, False, False),
        "lut_w025_srgb": texels(w025, True, False, True),
        "lut_smooth3": texels(three, True, False, False),
        "lut_hsv3": texels(three, False, True, False),
        "carve_lut": texels(carve_stops, True, False, False, carve),
    }
    with open(sys.argv[1], "w") as f:
        for name, table in tables.items():
            f.write(name + " " + " ".join(str(int(v)) for v in table.flatten()) + "\n")


if __name__ == "__main__":
    main()
