"""Checks the reference tube's Blender dump (tube/tube_frames.txt) independently of
Blender and of us: assimp re-exports tube/tube.fbx as glTF 2, and numpy poses that export
(the bones' sampled transforms, the skin's inverse bind matrices and weights, the shape's
morph target) at frames 0, 5, 10 and 15. assimp writes no morph-weight animation, so the
shape's weight comes from the schedule make_tube.py keys (0 at frame 0 rising linearly to
1 at frame 5, then 1). Every Blender vertex and every posed vertex must lie within 1e-6
of the tube's diagonal of a vertex of the other set, in Blender's world (the export's
y-up centimetres mapped back).

Usage: /usr/bin/python3 tube_gltf_check.py [FOLDER]   (FOLDER: where tube.fbx and tube_frames.txt
are; default tube/ beside this script). Needs assimp and numpy; prints one line a frame
and exits 1 on a mismatch. Run by hand (CI has neither tool's reference run)."""
import base64
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

FPS = 24.0


def read_frames(path):
    frames, current = {}, None
    for line in open(path):
        if line.startswith("#"):
            continue
        words = line.split()
        if words and words[0] == "frame":
            current = frames.setdefault(int(words[1]), [])
        elif words:
            current.append([float(w) for w in words])
    return {f: np.array(p) for f, p in frames.items()}


class Gltf:
    def __init__(self, path):
        self.doc = json.load(open(path))
        self.folder = os.path.dirname(path)
        self.buffers = []
        for b in self.doc["buffers"]:
            uri = b["uri"]
            if uri.startswith("data:"):
                self.buffers.append(base64.b64decode(uri.split(",", 1)[1]))
            else:
                self.buffers.append(open(os.path.join(self.folder, uri), "rb").read())

    def accessor(self, index):
        a = self.doc["accessors"][index]
        view = self.doc["bufferViews"][a["bufferView"]]
        kinds = {5126: np.float32, 5125: np.uint32, 5123: np.uint16, 5121: np.uint8}
        widths = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}
        dtype, width = kinds[a["componentType"]], widths[a["type"]]
        start = view.get("byteOffset", 0) + a.get("byteOffset", 0)
        stride = view.get("byteStride", 0) or np.dtype(dtype).itemsize * width
        data = self.buffers[view["buffer"]]
        rows = [np.frombuffer(data, dtype, width, start + i * stride) for i in range(a["count"])]
        return np.array(rows, dtype=np.float64)


def trs_matrix(t, r, s):
    x, y, z, w = r
    rot = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                    [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                    [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
    m = np.eye(4)
    m[:3, :3] = rot * np.array(s)[None, :]
    m[:3, 3] = t
    return m


def sample(times, values, t, rotation):
    if t <= times[0]:
        return values[0]
    if t >= times[-1]:
        return values[-1]
    k = int(np.searchsorted(times, t)) - 1
    f = (t - times[k]) / (times[k + 1] - times[k])
    a, b = values[k], values[k + 1]
    if rotation and np.dot(a, b) < 0:
        b = -b
    v = a * (1 - f) + b * f
    return v / np.linalg.norm(v) if rotation else v


def pose(g, time, shape_weight):
    doc = g.doc
    nodes = doc["nodes"]
    local = {}
    for i, n in enumerate(nodes):
        if "matrix" in n:
            local[i] = np.array(n["matrix"]).reshape(4, 4).T
        else:
            local[i] = trs_matrix(n.get("translation", [0, 0, 0]), n.get("rotation", [0, 0, 0, 1]),
                                  n.get("scale", [1, 1, 1]))
    trs = {}
    for anim in doc.get("animations", []):
        for c in anim["channels"]:
            sampler = anim["samplers"][c["sampler"]]
            value = sample(g.accessor(sampler["input"])[:, 0], g.accessor(sampler["output"]), time,
                           c["target"]["path"] == "rotation")
            trs.setdefault(c["target"]["node"], {})[c["target"]["path"]] = value
    for i, parts in trs.items():
        n = nodes[i]
        local[i] = trs_matrix(parts.get("translation", n.get("translation", [0, 0, 0])),
                              parts.get("rotation", n.get("rotation", [0, 0, 0, 1])),
                              parts.get("scale", n.get("scale", [1, 1, 1])))
    parent = {c: i for i, n in enumerate(nodes) for c in n.get("children", [])}

    def world(i):
        return world(parent[i]) @ local[i] if i in parent else local[i]

    mesh_node = next(i for i, n in enumerate(nodes) if "mesh" in n and "skin" in n)
    skin = doc["skins"][nodes[mesh_node]["skin"]]
    inverse_binds = g.accessor(skin["inverseBindMatrices"]).reshape(-1, 4, 4).transpose(0, 2, 1)
    joints = [world(j) @ inverse_binds[k] for k, j in enumerate(skin["joints"])]
    primitive = doc["meshes"][nodes[mesh_node]["mesh"]]["primitives"][0]
    positions = g.accessor(primitive["attributes"]["POSITION"])
    if primitive.get("targets"):
        positions = positions + shape_weight * g.accessor(primitive["targets"][0]["POSITION"])
    indices = g.accessor(primitive["attributes"]["JOINTS_0"]).astype(int)
    weights = g.accessor(primitive["attributes"]["WEIGHTS_0"])
    out = np.zeros_like(positions)
    for v in range(len(positions)):
        m = sum(weights[v, k] * joints[indices[v, k]] for k in range(4) if weights[v, k] > 0)
        out[v] = (m @ np.append(positions[v], 1.0))[:3]
    return out


def set_distance(a, b):
    d = np.linalg.norm(a[:, None, :] - b[None, :, :], axis=2)
    return max(d.min(axis=1).max(), d.min(axis=0).max())


def main(folder):
    blender = read_frames(os.path.join(folder, "tube_frames.txt"))
    with tempfile.TemporaryDirectory() as work:
        exported = os.path.join(work, "tube.gltf")
        subprocess.run(["assimp", "export", os.path.join(folder, "tube.fbx"), exported, "-fgltf2"], check=True,
                       stdout=subprocess.DEVNULL)
        g = Gltf(exported)
        rest = blender[0]
        diagonal = np.linalg.norm(rest.max(axis=0) - rest.min(axis=0))
        failed = False
        for frame in sorted(blender):
            posed = pose(g, frame / FPS, min(frame / 5.0, 1.0))
            # The export's y-up centimetres back to Blender's z-up metres.
            mapped = np.stack([posed[:, 0], -posed[:, 2], posed[:, 1]], axis=1) / 100.0
            distance = set_distance(mapped, blender[frame])
            ok = distance <= 1e-6 * diagonal
            failed |= not ok
            print("frame %d: %.3g of a diagonal of %.4g %s" % (frame, distance, diagonal, "ok" if ok else "MISMATCH"))
    return 1 if failed else 0


if __name__ == "__main__":
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tube")
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else here))
