"""Run by the program for the viewport tools' end-to-end test:
viewport_tools_plugin.py FOLDER

Writes a cube 2 units across (corners at -1 and 1) into FOLDER as an OBJ file, imports
it, selects the imported model (its top group, as an import through the menu leaves it)
and looks at it through an orthographic camera from the front (along -z, 50 units tall, the cube 3 units left of the centre).
From then on it prints, at every frame update, one JSON line with a frame count, the
model's position and rotation (its group's: the gizmos move the selected group, whose
mesh stays at the group's origin), how many objects are selected (and whether the cube's
mesh or its group is), and how many the scene holds, so the test sees what its input did
within a frame of it."""
import json
import os
import sys

import qorv

folder = sys.argv[1]
path = os.path.join(folder, "cube.obj")
with open(path, "w") as out:
    for x in (-1, 1):
        for y in (-1, 1):
            for z in (-1, 1):
                out.write("v %d %d %d\n" % (x, y, z))
    # Faces by corner number (1 + 4x + 2y + z), each wound outwards.
    for face in ((1, 2, 4, 3), (5, 7, 8, 6), (1, 5, 6, 2), (3, 4, 8, 7), (1, 3, 7, 5), (2, 6, 8, 4)):
        out.write("f %d %d %d %d\n" % face)

model = qorv.importModel(path)
if model is None:
    raise RuntimeError("the cube did not import")


def first_mesh(obj):
    if type(obj).__name__ == "MeshObject":
        return obj
    for child in obj.getChildren() or []:
        found = first_mesh(child)
        if found is not None:
            return found
    return None


# The watched object is the mesh: the area selection tools pick the mesh whose pixels
# they hit (a sub-mesh stands for its mesh). The selection starts as the model's group,
# so a Ctrl-drag over the cube must take out the selected group that holds it.
cube = first_mesh(model)
if cube is None:
    raise RuntimeError("the imported cube holds no mesh object")
qorv.setSelectedObjects([model])
camera = qorv.getCamera()
camera.mode = "orthographic"
camera.orthoScale = 50.0
# The cube starts left of the view's centre: the drags to the right keep it (and the
# areas drawn around it later) inside the viewport of a small window.
camera.position = [3.0, 0.0, 20.0]
camera.rotation = [0.0, 0.0, 0.0]
qorv.setCamera(camera)


frames = [0]
# The test's own pipe when it gives one: the program's standard output reaches it only
# in buffered bursts.
REPORTS = int(os.environ.get("LANTRIX_E2E_REPORT_FD", "1"))


def report():
    frames[0] += 1
    selected = qorv.getSelectedObjects() or []
    uids = set(o.uid for o in selected)
    line = json.dumps({"ready": True, "frame": frames[0], "position": list(model.position),
                      "rotation": list(model.rotation), "selected": len(selected), "cube": cube.uid in uids,
                      "model": model.uid in uids, "objects": len(qorv.getAllObjects() or [])}) + "\n"
    os.write(REPORTS, line.encode())


qorv.callbacks.onFrameUpdate = report
report()
