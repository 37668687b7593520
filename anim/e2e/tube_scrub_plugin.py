"""Run by the program for the imported tube's end-to-end test:
tube_scrub_plugin.py TUBE.fbx

Imports the tube (a tapered tube skinned to two bones, with a shape key, exported by
Blender), puts the timeline at the file's 24 frames a second and reads the tube's
vertices as a script poses it at frames 0, 5, 10 and 15, one frame update apart, and
leaves the timeline at frame 10 (a frame set by a script, as a user's plug-in would).
From then on it prints, at every frame update, one JSON line with the current frame and, at
those four frames, how far the vertices it reads now are from what the script read, and
how far they are from the frame-0 pose, so the test sees what dragging along the
timeline's ruler did to the mesh. While the tube is out of the scene (deleted, until an
undo brings it back) the line says "gone" instead."""
import json
import os
import sys

import qorv

FRAMES = (0, 5, 10, 15)
REPORTS = int(os.environ.get("LANTRIX_E2E_REPORT_FD", "1"))

model = qorv.importModel(sys.argv[1])
if model is None:
    raise RuntimeError("the tube did not import")


def meshes(obj, found):
    if type(obj).__name__ == "MeshObject":
        found.append(obj)
    for child in obj.getChildren() or []:
        meshes(child, found)
    return found


tubes = meshes(model, [])
if not tubes:
    raise RuntimeError("the imported tube holds no mesh object")
timeline = qorv.getTimeline()
timeline.resample(24)


def vertices():
    out = []
    for tube in tubes:
        flat = list(tube.mesh.vertices)
        out.extend(tuple(flat[i:i + 3]) for i in range(0, len(flat) - 2, 3))
    return out


def farthest(a, b):
    return max(max(abs(p - q) for p, q in zip(u, v)) for u, v in zip(a, b))


reference = {}
pending = list(FRAMES)
frames = [0]


def report():
    frames[0] += 1
    if pending:
        # The frame set on the last update has been posed by now.
        if frames[0] > 1:
            reference[pending.pop(0)] = vertices()
        if pending:
            timeline.currentFrame = pending[0]
            return
        timeline.currentFrame = 10
        return
    line = {"ready": True, "update": frames[0], "frame": timeline.currentFrame}
    try:
        now = vertices()
    except Exception:
        # The wrappers fail while their objects are out of the scene and work again
        # once an undo brings objects with their ids back.
        now = None
        line["gone"] = True
    if now is not None and timeline.currentFrame in reference:
        line["error"] = farthest(now, reference[timeline.currentFrame])
        line["bend"] = farthest(now, reference[0])
    os.write(REPORTS, (json.dumps(line) + "\n").encode())


qorv.callbacks.onFrameUpdate = report
