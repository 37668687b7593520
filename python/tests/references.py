# External model and backdrop objects from a script.
import os

import harness
import qorv

ROOT = os.environ.get("TEST_ROOT", "/nonexistent")


def write_obj(name, objects):
    """An OBJ file with one triangle per named object."""
    path = os.path.join(ROOT, name)
    with open(path, "w") as out:
        for i, object_name in enumerate(objects):
            out.write("o %s\nv 0 0 %d\nv 1 0 %d\nv 0 1 %d\nf %d %d %d\n" % (object_name, i, i, i, 3 * i + 1, 3 * i + 2,
                                                                          3 * i + 3))
    return path


def names(objects):
    return [o.name for o in objects]


def external(c):
    e = qorv.ExternalObject()
    c.eq("constructed name", e.name, "Mesh")
    c.eq("constructed type", type(e), qorv.ExternalObject)
    c.true("is a transform object", isinstance(e, qorv.TransformObject))
    c.eq("no model yet", [e.path, e.getChildren()], ["", []])
    first = write_obj("pair.obj", ["Body", "Eyes"])
    e.path = first
    c.eq("model loaded", names(e.getChildren()), ["Body", "Eyes"])
    c.true("path kept", e.path.endswith("pair.obj"), e.path)
    e.path = os.path.join(ROOT, "no-such-model.obj")
    c.eq("a model that does not load keeps the old one", names(e.getChildren()), ["Body", "Eyes"])
    c.true("and its path", e.path.endswith("pair.obj"), e.path)
    e.path = write_obj("single.obj", ["Rock"])
    c.eq("a new model replaces the old one", names(e.getChildren()), ["Rock"])
    c.raises("wrong kind", TypeError, None, lambda: setattr(e, "path", 5))
    found = qorv.findObject("Mesh")
    c.eq("found as its own type", type(found), qorv.ExternalObject)


def backdrop(c):
    b = qorv.BackdropObject()
    c.eq("constructed name", b.name, "Backdrop")
    c.eq("constructed type", type(b), qorv.BackdropObject)
    c.true("not a transform object", not isinstance(b, qorv.TransformObject))
    c.eq("defaults", [b.path, b.alpha, b.useAlpha], ["", 1.0, True])
    b.path = os.path.join(ROOT, "no-such-image.tga")
    c.eq("an image that does not load changes nothing", b.path, "")
    image = os.path.join(ROOT, "backdrop.tga")
    harness.write_tga(image, 2, 2, lambda x, y: (255, 128, 0, 255))
    b.path = image
    c.true("image loaded", b.path.endswith("backdrop.tga"), b.path)
    b.path = os.path.join(ROOT, "no-such-image.tga")
    c.true("a later failure keeps the image", b.path.endswith("backdrop.tga"), b.path)
    b.alpha = -2.5
    b.useAlpha = False
    c.eq("stored without range tests", [b.alpha, b.useAlpha], [-2.5, False])
    c.raises("wrong kind", TypeError, None, lambda: setattr(b, "alpha", "opaque"))
    b.destroy()
    c.raises("gone", ReferenceError, "The Scene Object doesn't exist anymore", lambda: b.alpha)


def main(c):
    external(c)
    backdrop(c)


harness.run(main)
