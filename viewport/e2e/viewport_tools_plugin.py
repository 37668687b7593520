"""Run by the program for the viewport tools' end-to-end test:
viewport_tools_plugin.py FOLDER

Writes a cube 2 units across (corners at -1 and 1) into FOLDER as an OBJ file, imports
it, selects it, and looks at it through an orthographic camera from the front (along
-z, 36 units tall). From then on it prints, at each periodic update, one JSON line with
the cube's position and rotation how many objects are selected (and whether the cube is), how many the scene holds, so the test sees
what its input did."""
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

cube = qorv.importModel(path)
if cube is None:
    raise RuntimeError("the cube did not import")
qorv.setSelectedObjects([cube])
camera = qorv.getCamera()
camera.mode = "orthographic"
camera.orthoScale = 36.0
camera.position = [0.0, 0.0, 20.0]
camera.rotation = [0.0, 0.0, 0.0]
qorv.setCamera(camera)


def report():
    selected = qorv.getSelectedObjects() or []
    print(json.dumps({"ready": True, "position": list(cube.position), "rotation": list(cube.rotation),
                      "selected": len(selected), "cube": any(o.uid == cube.uid for o in selected),
                      "objects": len(qorv.getAllObjects() or [])}), flush=True)


qorv.callbacks.onPeriodicUpdate = report
report()
