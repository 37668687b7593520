# Model import from a script: the path forms, the errors, and both import modes.
import os

import harness
import qorv

TRIANGLE = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"


# Files of every reader that read as nothing: each import raises with the reason and
# leaves the scene as it was. The messages go to a file for the log check beside.
DAMAGED = [
    ("cut.ply", "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n\0\0",
     "shorter than its element counts need"),
    ("cut.stl", "\0" * 80 + "\x05\0\0\0" + "\0" * 60, "file is corrupt"),
    ("noise.obj", "\x8f\x03garbage\x00\xff\n\x01\x02", "no faces found in OBJ file"),
    ("noise.fbx", "\x13\x37 not a model at all \xfe", "not an FBX file"),
    ("cut.fbx", "Kaydara FBX Binary  \x00\x1a\x00\xe8\x1c\x00\x00\x10\x00", "cannot read FBX file"),
    ("cut.usda", "#usda 1.0\ndef Mesh \"M\" {", "cannot read USD file"),
]

USD_TRIANGLE = ("#usda 1.0\ndef Mesh \"Tri\" {\n point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n"
                " int[] faceVertexCounts = [3]\n int[] faceVertexIndices = [0, 1, 2]\n}\n")


def damaged(c, root):
    before = len(qorv.getAllObjects())
    messages = []
    for name, data, reason in DAMAGED:
        path = os.path.join(root, name)
        with open(path, "wb") as f:
            f.write(data.encode("latin-1"))
        for reference in (True, False):
            qorv.getPreferences().importModelsAsReferences = reference
            try:
                qorv.importModel(path)
                c.failures.append(f"{name}: imported")
            except RuntimeError as e:
                text = str(e)
                messages.append(text)
                if not text.startswith("Cannot import model " + path + ": ") or reason not in text:
                    c.failures.append(f"{name}: raised {text!r}, want the reason {reason!r}")
            except BaseException as e:
                c.failures.append(f"{name}: raised {type(e).__name__}: {e}")
    qorv.getPreferences().importModelsAsReferences = True
    c.eq("nothing added by damaged files", len(qorv.getAllObjects()), before)
    with open(os.path.join(root, "messages.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(messages) + "\n")


def main(c):
    root = os.environ["TEST_ROOT"]
    with open(os.path.join(root, "tri.obj"), "w") as f:
        f.write(TRIANGLE)
    c.raises("empty path", FileNotFoundError, "no model files specified for import", lambda: qorv.importModel(""))
    missing = os.path.join(root, "nope.obj")
    c.raises("missing file", FileNotFoundError,
             "Cannot import model " + missing + ": cannot open model file " + missing,
             lambda: qorv.importModel(missing))
    damaged(c, root)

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

    # USD text layers under both of their extensions.
    for name in ("tri.usda", "tri.usd"):
        with open(os.path.join(root, name), "w") as f:
            f.write(USD_TRIANGLE)
        usd = qorv.importModel(os.path.join(root, name))
        c.eq(name + " group", usd.name, "tri")
        c.eq(name + " mesh", [child.name for child in usd.getChildren()], ["Tri"])


harness.run(main)
