"""Run by the program for the viewport tools' end-to-end test:
viewport_tools_plugin.py FOLDER

Writes a cube 2 units across (corners at -1 and 1) into FOLDER as an OBJ file, imports
it, selects its mesh object, and looks at it through an orthographic camera from the front (along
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


# The import's top object is a group; the area selection tools pick the mesh whose
# pixels they hit (a sub-mesh stands for its mesh), so the object selected and watched
# here is that mesh: a Ctrl-drag removes exactly the object a plain drag selects.
cube = first_mesh(model)
if cube is None:
    raise RuntimeError("the imported cube holds no mesh object")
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
