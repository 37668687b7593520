#!/usr/bin/env python3
"""Bakes the same fixtures with the program (headless, from a script) and with Blender's
Cycles, and prints how far apart the maps are and how long each took:

  - bumpy: tangent normals (both MikkTSpace, per-pixel), the angle between the two maps
    (mean, p99), and ambient occlusion, the correlation of the two maps;
  - boxplane: cosine-weighted ambient occlusion, the correlation of each map with the
    other and with the closed form; and the diffuse lighting under a uniform white sky
    (Blender: a white world, direct and indirect light with the surface colour, as the
    program's map has it; in both programs the high meshes a grey dielectric of
    roughness 0.3), the
    correlation of the two maps and of each with the closed form of the sky seen; and
    the specular lighting under the same sky (Blender: glossy, direct and indirect,
    without its colour, the high meshes a dielectric of the program's default
    roughness), the correlation of the two maps.

  bench/bake_blender_compare.py LANTRIX [--level 6] [--size 256] [--rays 64]
                                [--samples 1] [--blender-samples 64] [--keep FOLDER]
                                [--cases bumpy_normal,bumpy_ao,boxplane_ao,boxplane_light,boxplane_glossy]

With --keep the fixtures and both sets of maps stay in FOLDER. Blender is not needed by
the build or the tests; this only runs where it is installed."""
import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
sys.path.insert(0, os.path.join(HERE, "..", "bake", "e2e"))
import bake_judge  # noqa: E402
import gen_bake_fixtures  # noqa: E402

BOX = (-0.5, 0.5, -0.5, 0.5, 0.5, 1.0)


def run_lantrix(program, root, jobs):
    path = os.path.join(root, "lantrix_jobs.json")
    with open(path, "w") as f:
        json.dump(jobs, f)
    env = dict(os.environ, HOME=root, XDG_DATA_HOME=os.path.join(root, "data"))
    os.makedirs(os.path.join(root, "data"), exist_ok=True)
    start = time.monotonic()
    run = subprocess.run([program, "-headless", os.path.join(HERE, "..", "bake", "e2e", "bake_run.py"),
                          os.path.join(root, "lantrix_res.json"), path], env=env, capture_output=True, text=True,
                         timeout=7200)
    wall = time.monotonic() - start
    try:
        with open(os.path.join(root, "lantrix_res.json")) as f:
            return json.load(f), wall
    except (OSError, ValueError):
        print(run.stdout[-3000:], run.stderr[-3000:])
        return {}, wall


def run_blender(root, jobs):
    path = os.path.join(root, "blender_jobs.json")
    with open(path, "w") as f:
        json.dump(jobs, f)
    start = time.monotonic()
    run = subprocess.run(["blender", "-b", "--factory-startup", "--python", os.path.join(HERE, "bake_blender_side.py"),
                          "--", path, os.path.join(root, "blender_res.json")], capture_output=True, text=True,
                         timeout=7200)
    wall = time.monotonic() - start
    try:
        with open(os.path.join(root, "blender_res.json")) as f:
            return json.load(f), wall
    except (OSError, ValueError):
        print(run.stdout[-3000:], run.stderr[-3000:])
        return {}, wall


def write_white_panorama(path, width=64, height=32):
    # A uniform white sky: 8-bit RGB PNG, written without an image library.
    import struct
    import zlib
    raw = b"".join(b"\x00" + b"\xff" * (3 * width) for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    return path


def sampled(path, size):
    step = max(1, size // 256)
    return bake_judge.read_map(path, step)


def compare_normals(ours, theirs, size):
    _, _, a = sampled(ours, size)
    _, _, b = sampled(theirs, size)
    n = len(a)
    angles = []
    for y, (ra, rb) in enumerate(zip(a, b)):
        v = 1 - (y + 0.5) / n
        # The UV sphere's pole rows are half folded triangles; judge the rest.
        if v < 1 / 12 or v > 11 / 12:
            continue
        for ta, tb in zip(ra, rb):
            if ta[3] > 0.5:
                angles.append(bake_judge.angle_degrees(bake_judge.decode_normal(ta), bake_judge.decode_normal(tb)))
    return bake_judge.mean_p99(angles), len(angles)


def srgb_to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def compare_grey(ours, theirs, size, closed_form=None, ours_srgb=False):
    # ours_srgb: the program's map holds colour (the lighting maps), encoded as sRGB;
    # Blender's is written linear.
    _, _, a = sampled(ours, size)
    _, _, b = sampled(theirs, size)
    xs, ys, cs = [], [], []
    n = len(a)
    for y, (ra, rb) in enumerate(zip(a, b)):
        for x, (ta, tb) in enumerate(zip(ra, rb)):
            if ta[3] <= 0.5:
                continue
            xs.append(srgb_to_linear(ta[0]) if ours_srgb else ta[0])
            ys.append(tb[0])
            if closed_form:
                u, v = (x + 0.5) / len(ra), 1 - (y + 0.5) / n
                cs.append(closed_form(u, v))
    figures = {"ours~blender": bake_judge.correlation(xs, ys),
               "mean ours": sum(xs) / max(1, len(xs)), "mean blender": sum(ys) / max(1, len(ys)),
               "min ours": min(xs, default=float("nan")), "min blender": min(ys, default=float("nan"))}
    if closed_form:
        figures["ours~closed"] = bake_judge.correlation(xs, cs)
        figures["blender~closed"] = bake_judge.correlation(ys, cs)
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--level", type=int, default=6)
    parser.add_argument("--size", type=int, default=256)
    parser.add_argument("--rays", type=int, default=64)
    parser.add_argument("--samples", type=int, default=1)
    parser.add_argument("--blender-samples", type=int, default=64)
    parser.add_argument("--sky-brightness", type=float, default=0.25)
    # A matte grey for the high meshes in Blender's lighting bake; None gives them the
    # program's default material (--base, --roughness).
    parser.add_argument("--albedo", type=float, default=None)
    parser.add_argument("--keep")
    parser.add_argument("--cases", help="comma-separated cases to run (default: all)")
    # The program's default material: roughness 0.3, no metal; both programs give it the
    # grey --base (the program's own default is white, under which the light bounced
    # between box and plane fills the shade almost to the open plane's level, leaving
    # little to correlate).
    parser.add_argument("--roughness", type=float, default=0.3)
    parser.add_argument("--base", type=float, default=0.5)
    args = parser.parse_args()
    if shutil.which("blender") is None:
        print("blender is not installed: nothing to compare with")
        return 2
    root = args.keep or tempfile.mkdtemp(prefix="bake-compare-")
    os.makedirs(root, exist_ok=True)
    try:
        start = time.monotonic()
        bumpy = gen_bake_fixtures.write(root, "bumpy", args.level)
        boxplane = gen_bake_fixtures.write(root, "boxplane")
        print("fixtures written in %.1f s (bumpy level %d)" % (time.monotonic() - start, args.level), flush=True)
        size = args.size
        sphere_target = {"minOffset": 0.0, "maxOffset": 0.1}
        white = write_white_panorama(os.path.join(root, "white_sky.png"))
        ours = {
            "bumpy_normal": {"model": bumpy, "output": os.path.join(root, "ours_bumpy.png"), "size": size,
                             "samples": args.samples, "maps": {"Normals": {}}, "target": sphere_target},
            "bumpy_ao": {"model": bumpy, "output": os.path.join(root, "ours_bumpyao.png"), "size": size,
                         "samples": args.samples, "maps": {"Ambient Occlusion": {"rayCount": args.rays,
                                                                                  "cosineWeight": -1.0,
                                                                                  "searchDistance": 0.0}},
                         "target": sphere_target},
            "boxplane_ao": {"model": boxplane, "output": os.path.join(root, "ours_boxplane.png"), "size": size,
                            "samples": 1, "maps": {"Ambient Occlusion": {"rayCount": 256, "cosineWeight": -1.0,
                                                                         "searchDistance": 0.0}},
                            "target": {"minOffset": 0.0, "maxOffset": 0.02}},
            "boxplane_light": {"model": boxplane, "output": os.path.join(root, "ours_boxlight.png"), "size": size,
                               "samples": args.samples, "maps": {"Diffuse Lighting": {}}, "sky": white,
                               # Dim enough that the open plane stays below 1: a 16-bit PNG
                               # clips above, which would flatten the map where it is lit.
                               "skyBrightness": args.sky_brightness, "albedo": args.base,
                               "target": {"minOffset": 0.0, "maxOffset": 0.02}},
            "boxplane_glossy": {"model": boxplane, "output": os.path.join(root, "ours_boxgloss.png"), "size": size,
                                "samples": args.samples, "maps": {"Specular Lighting": {}}, "sky": white,
                                "skyBrightness": args.sky_brightness,
                                "target": {"minOffset": 0.0, "maxOffset": 0.02}},
        }
        # Blender pushes its cage out by the extrusion and looks back over the distance: the
        # same span as the program's offset range.
        theirs = {
            "bumpy_normal": {"case": "bumpy", "model": bumpy, "output": os.path.join(root, "blender_bumpy_normal.png"),
                             "kind": "NORMAL", "size": size, "samples": 1, "extrusion": 0.1, "distance": 0.1},
            "bumpy_ao": {"case": "bumpy", "model": bumpy, "output": os.path.join(root, "blender_bumpy_ao.png"),
                         "kind": "AO", "size": size, "samples": args.blender_samples, "extrusion": 0.1,
                         "distance": 0.1},
            "boxplane_ao": {"case": "boxplane", "model": boxplane, "output": os.path.join(root, "blender_boxplane_ao.png"),
                            "kind": "AO", "size": size, "samples": args.blender_samples, "extrusion": 0.02,
                            "distance": 0.02},
            "boxplane_light": {"case": "boxplane", "model": boxplane,
                               "output": os.path.join(root, "blender_boxplane_light.png"), "kind": "DIFFUSE",
                               "size": size, "samples": args.blender_samples, "extrusion": 0.02, "distance": 0.02,
                               # As dim as the program's sky: bounces off bright
                               # surfaces must not clip either. The high meshes are the
                               # program's default material in the grey --base: the light
                               # they bounce is half the map under the box.
                               "world": [args.sky_brightness] * 3, "albedo": args.albedo,
                               "roughness": None if args.albedo is not None else args.roughness,
                               "base": args.base, "color": True},
            "boxplane_glossy": {"case": "boxplane", "model": boxplane,
                                "output": os.path.join(root, "blender_boxplane_glossy.png"), "kind": "GLOSSY",
                                "size": size, "samples": args.blender_samples, "extrusion": 0.02, "distance": 0.02,
                                "world": [args.sky_brightness] * 3, "roughness": args.roughness,
                                "base": args.base},
        }
        if args.cases:
            wanted = set(args.cases.split(","))
            unknown = wanted - set(ours)
            if unknown:
                print("unknown cases: %s" % ", ".join(sorted(unknown)))
                return 2
            ours = {k: v for k, v in ours.items() if k in wanted}
            theirs = {k: v for k, v in theirs.items() if k in wanted}
        our_results, our_wall = run_lantrix(args.program, root, ours)
        their_results, their_wall = run_blender(root, theirs)
        print("program: %.1f s in all; blender: %.1f s in all" % (our_wall, their_wall))
        for name in ours:
            print("%-13s program %-40s blender %s" % (name, our_results.get(name), their_results.get(name)))
        if our_results.get("bumpy_normal", {}).get("status") == "ok" and \
                their_results.get("bumpy_normal", {}).get("status") == "ok":
            (mean, p99), count = compare_normals(os.path.join(root, "ours_bumpy_normal.png"),
                                                 theirs["bumpy_normal"]["output"], size)
            print("bumpy tangent normals: mean %.2f deg, p99 %.2f deg over %d texels" % (mean, p99, count))
        if our_results.get("bumpy_ao", {}).get("status") == "ok" and \
                their_results.get("bumpy_ao", {}).get("status") == "ok":
            f = compare_grey(os.path.join(root, "ours_bumpyao_ao.png"), theirs["bumpy_ao"]["output"], size)
            print("bumpy AO: " + ", ".join("%s %.3f" % kv for kv in f.items()))
        if our_results.get("boxplane_ao", {}).get("status") == "ok" and \
                their_results.get("boxplane_ao", {}).get("status") == "ok":
            f = compare_grey(os.path.join(root, "ours_boxplane_ao.png"), theirs["boxplane_ao"]["output"], size,
                             lambda u, v: bake_judge.box_occlusion((4 * u - 2, 4 * v - 2, 0.0), BOX)[1])
            print("boxplane AO (cosine): " + ", ".join("%s %.3f" % kv for kv in f.items()))
        if our_results.get("boxplane_light", {}).get("status") == "ok" and \
                their_results.get("boxplane_light", {}).get("status") == "ok":
            ours_light = [os.path.join(root, n) for n in os.listdir(root) if n.startswith("ours_boxlight_")]
            f = compare_grey(ours_light[0] if ours_light else "", theirs["boxplane_light"]["output"], size,
                             lambda u, v: bake_judge.box_occlusion((4 * u - 2, 4 * v - 2, 0.0), BOX)[1],
                             ours_srgb=True)
            print("boxplane diffuse lighting (white sky): " + ", ".join("%s %.3f" % kv for kv in f.items()))
        if our_results.get("boxplane_glossy", {}).get("status") == "ok" and \
                their_results.get("boxplane_glossy", {}).get("status") == "ok":
            ours_gloss = [os.path.join(root, n) for n in os.listdir(root) if n.startswith("ours_boxgloss_")]
            f = compare_grey(ours_gloss[0] if ours_gloss else "", theirs["boxplane_glossy"]["output"], size,
                             ours_srgb=True)
            print("boxplane specular lighting (white sky): " + ", ".join("%s %.3f" % kv for kv in f.items()))
    finally:
        if not args.keep:
            shutil.rmtree(root, True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
