"""Bakes the fixtures in the program, headless, and judges the maps against answers
worked out without the baker: tangent normals of a sine surface (plain, along y, with u
mirrored, with "Flip Y"), object normals of a sphere, and ambient occlusion under a box
floating over a plane, uniform and cosine weighted, against the closed form; then the
height, position, curvature, thickness, ID, UV island and wireframe maps judged in
bake_maps_judge.

    bake_fixtures_test.py LANTRIX

With $LANTRIX_TEST_IMAGES set, the judged maps go there as bake_<case>.<ext> beside
the bake_<case>.obj they were baked from."""
import functools
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
sys.path.insert(0, HERE)
import bake_judge  # noqa: E402
import bake_maps_judge  # noqa: E402
import gen_bake_fixtures  # noqa: E402

SIZE = 256
BOX = (-0.5, 0.5, -0.5, 0.5, 0.5, 1.0)
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def jobs(models, out):
    sine = {"target": {"minOffset": 0.0, "maxOffset": 0.12}}
    ao = {"rayCount": 256, "searchDistance": 0.0, "twoSided": False}
    table = {
        "sine_x": ("sine_x", "png", {"Normals": {}}, sine),
        "sine_y": ("sine_y", "png", {"Normals": {}}, sine),
        "sine_mirror": ("sine_mirror", "png", {"Normals": {}}, sine),
        "sine_flipy": ("sine_y", "png", {"Normals": {"flipY": True}}, sine),
        "sphere_obj": ("sphere", "png", {"Normals (Object)": {}}, {"target": {"minOffset": 0.0, "maxOffset": 0.05}}),
        # The occlusion is judged by its mean error over the map: 128 x 128 texels judge
        # it as well as 256 x 256 at a quarter of the rays.
        "boxplane_ao": ("boxplane", "png", {"Ambient Occlusion": dict(ao, cosineWeight=0.0)},
                        {"target": {"minOffset": 0.0, "maxOffset": 0.02}, "size": 128}),
        "boxplane_aocos": ("boxplane", "png", {"Ambient Occlusion": dict(ao, cosineWeight=-1.0)},
                           {"target": {"minOffset": 0.0, "maxOffset": 0.02}, "size": 128}),
    }
    result = {}
    for case, (model, ext, maps, extra) in table.items():
        job = {"model": models[model], "output": os.path.join(out, "bake_%s.%s" % (case, ext)), "size": SIZE,
               "bits": 16, "samples": 1, "maps": maps}
        job.update(extra)
        result[case] = job
    return result


def sine_normal(case, u, v):
    """The tangent-space normal the sine cases should bake at a UV."""
    amplitude, k = 0.05, 2 * math.pi
    if case in ("sine_x", "sine_mirror"):
        x = 1 - u if case == "sine_mirror" else u
        slope = amplitude * k * math.cos(k * x)
        # Mirrored u turns the tangent round: the slope's sign flips in the map.
        return (slope if case == "sine_mirror" else -slope, 0.0, 1.0)
    slope = amplitude * k * math.cos(k * v)
    return (0.0, slope if case == "sine_flipy" else -slope, 1.0)


def judge_normals(out, case, reference, limits):
    path = os.path.join(out, "bake_%s_%s.png" % (case, "normalobj" if case == "sphere_obj" else "normal"))
    if not check(os.path.exists(path), case + ": map written"):
        return
    width, height, rows = bake_judge.read_map(path)
    angles = []
    for y, row in enumerate(rows):
        for x, texel in enumerate(row):
            want = reference(*bake_judge.texel_uv(x, y, width, height))
            if texel[3] > 0.5 and want is not None:
                angles.append(bake_judge.angle_degrees(bake_judge.decode_normal(texel), want))
    mean, p99 = bake_judge.mean_p99(angles)
    check(len(angles) > 0.9 * width * height * limits[2], "%s: %d texels judged" % (case, len(angles)))
    check(mean <= limits[0] and p99 <= limits[1], "%s: mean %.3f deg (<= %g), p99 %.3f deg (<= %g)" %
          (case, mean, limits[0], p99, limits[1]))


def sphere_reference(u, v):
    # The poles' rows fold to single triangles whose other half has no area.
    if v < 1 / 12 or v > 11 / 12:
        return None
    return bake_judge.uv_sphere_point(u, v)


@functools.lru_cache(maxsize=None)
def box_occlusion_at(x, y, width, height):
    """Both weights' closed form at a texel, worked out once for the two cases."""
    u, v = bake_judge.texel_uv(x, y, width, height)
    return bake_judge.box_occlusion((4 * u - 2, 4 * v - 2, 0.0), BOX)


def judge_ao(out, case, weight):
    path = os.path.join(out, "bake_%s_ao.png" % case)
    if not check(os.path.exists(path), case + ": map written"):
        return
    width, height, rows = bake_judge.read_map(path)
    errors, under = [], []
    for y, row in enumerate(rows):
        for x, texel in enumerate(row):
            u, v = bake_judge.texel_uv(x, y, width, height)
            point = (4 * u - 2, 4 * v - 2, 0.0)
            want = box_occlusion_at(x, y, width, height)[weight]
            errors.append(abs(texel[0] - want))
            if abs(point[0]) < 0.4 and abs(point[1]) < 0.4:
                under.append(texel[0] - want)
    mean = sum(errors) / len(errors)
    check(mean <= 0.03, "%s: mean error %.4f against the closed form (<= 0.03)" % (case, mean))
    bias = sum(under) / len(under)
    check(abs(bias) <= 0.03, "%s: under the box off by %.4f on average" % (case, bias))
    # Texels far from the box see nearly the whole sky.
    corner = rows[2][2][0]
    check(corner > 0.95, "%s: the open plane's corner is %.3f" % (case, corner))


def main():
    program = sys.argv[1]
    root = tempfile.mkdtemp(prefix="bake-fixtures-")
    try:
        levels = dict({c: 6 for c in ("sine_x", "sine_y", "sine_mirror", "sphere", "boxplane")},
                      **bake_maps_judge.MODELS)
        models = {c: gen_bake_fixtures.write(root, c, level) for c, level in sorted(levels.items())}
        out = os.path.join(root, "maps")
        os.makedirs(out)
        table = jobs(models, out)
        table.update(bake_maps_judge.jobs(models, out, SIZE))
        with open(os.path.join(root, "jobs.json"), "w") as f:
            json.dump(table, f)
        env = dict(os.environ, HOME=root, XDG_DATA_HOME=os.path.join(root, "data"))
        os.makedirs(os.path.join(root, "data"))
        run = subprocess.run([program, "-headless", os.path.join(HERE, "bake_run.py"), os.path.join(root, "res.json"),
                              os.path.join(root, "jobs.json")], env=env, capture_output=True, text=True, timeout=600)
        check(run.returncode == 0, "program ended with status %d" % run.returncode)
        try:
            with open(os.path.join(root, "res.json")) as f:
                results = json.load(f)
        except (OSError, ValueError):
            results = {}
            print(run.stdout[-4000:], run.stderr[-4000:])
        for case in table:
            status = results.get(case, {}).get("status", "not run")
            check(status == "ok", "%s: bake %s" % (case, status))

        for case in ("sine_x", "sine_y", "sine_mirror", "sine_flipy"):
            judge_normals(out, case, lambda u, v, c=case: sine_normal(c, u, v), (1.0, 3.0, 1.0))
        judge_normals(out, "sphere_obj", sphere_reference, (1.0, 3.0, 10 / 12))
        judge_ao(out, "boxplane_ao", 0)
        judge_ao(out, "boxplane_aocos", 1)
        for judge in bake_maps_judge.JUDGES:
            judge(check, out)

        keep = os.environ.get("LANTRIX_TEST_IMAGES")
        if keep:
            os.makedirs(keep, exist_ok=True)
            for name in sorted(os.listdir(out)):
                # bake_<case>_<suffix>.<ext> keeps its case's name.
                stem, ext = os.path.splitext(name)
                case = stem.rsplit("_", 1)[0]
                job = table[case[len("bake_"):]]
                # A job of several maps keeps each map's suffix.
                kept = stem if len(job["maps"]) > 1 else case
                shutil.copyfile(os.path.join(out, name), os.path.join(keep, kept + ext))
                model = job["model"]
                shutil.copyfile(model, os.path.join(keep, case + ".obj"))
    finally:
        shutil.rmtree(root, True)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
