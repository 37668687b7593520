# Model import from a script: the path forms, the errors, and both import modes.
import os

import harness
import qorv

TRIANGLE = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"


def main(c):
    root = os.environ["TEST_ROOT"]
    with open(os.path.join(root, "tri.obj"), "w") as f:
        f.write(TRIANGLE)
    c.raises("empty path", FileNotFoundError, "no model files specified for import", lambda: qorv.importModel(""))
    missing = os.path.join(root, "nope.obj")
    c.raises("missing file", FileNotFoundError, "Modelfile " + missing + " not found",
             lambda: qorv.importModel(missing))

    before = len(qorv.getAllObjects())
    imported = qorv.importModel(os.path.join(root, "tri.obj"))
    c.eq("named after the file", imported.name, "tri")
    c.true("in the scene", imported in qorv.getAllObjects(), "")
    # The external object, its mesh and the mesh's sub-mesh.
    c.eq("objects added", len(qorv.getAllObjects()), before + 3)
    c.eq("one mesh below", len(imported.getChildren()), 1)

    qorv.getPreferences().importModelsAsReferences = False
    copy = qorv.importModel(os.path.join(root, "tri.obj"))
    c.eq("group named after the file", copy.name, "tri")
    c.eq("group type", type(copy), qorv.TransformObject)
    c.eq("mesh below the group", len(copy.getChildren()), 1)


harness.run(main)
