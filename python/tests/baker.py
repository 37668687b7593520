# Bake projects from a script: settings, presets, texture sets and UDIM tiles, and a bake
# of a low and a high model that writes the maps before the call returns.
import os

import harness
import qorv

# A unit quad at height z with its UVs over [0, 0.5]^2 and an upward normal.
QUAD = ("v 0 0 {z}\nv 1 0 {z}\nv 1 1 {z}\nv 0 1 {z}\nvt 0 0\nvt 0.5 0\nvt 0.5 0.5\nvt 0 0.5\nvn 0 0 1\n"
        "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")


def write_rock(root, name):
    """A model file of "<name>_low" and, just above it, "<name>_high"."""
    path = os.path.join(root, "rock.obj")
    with open(path, "w") as f:
        f.write("o %s_low\n" % name + QUAD.format(z=0.0) + "o %s_high\n" % name +
                QUAD.format(z=0.01).replace("f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1",
                                            "f 5/5/2 6/6/2 7/7/2\nf 5/5/2 7/7/2 8/8/2"))
    return path


def attributes(c):
    b = qorv.BakerObject()
    c.eq("type", type(b), qorv.BakerObject)
    c.eq("name", b.name, "Bake Project")
    c.true("found among the objects", any(isinstance(o, qorv.BakerObject) for o in qorv.getAllObjects()))
    c.eq("defaults", [b.outputPath, b.outputBits, b.outputSamples, b.edgePadding, b.tileMode, b.outputWidth],
         ["bake.psd", 8, 16, "Moderate", 0, 2048])
    for bits, want in [(16, 16), (32, 32), (24, 8), (8, 8)]:
        b.outputBits = bits
        c.eq("outputBits " + str(bits), b.outputBits, want)
    for text, want in [("extreme", "Extreme"), ("EXTREME", "None"), ("Custom", "Custom"), ("moderate", "Moderate")]:
        b.edgePadding = text
        c.eq("edgePadding " + text, b.edgePadding, want)
    for size, want in [(10, 64), (100000, 8192), (512, 512)]:
        b.outputWidth = size
        c.eq("outputWidth " + str(size), b.outputWidth, want)
    b.tileMode = 7
    c.eq("tile mode clamped", b.tileMode, 2)
    b.smoothCage = False
    b.outputSoften = 0.25
    c.eq("flags and soften", [b.smoothCage, b.outputSoften], [False, 0.25])
    c.eq("docstring", qorv.BakerObject.outputBits.__doc__.splitlines()[0], "outputBits: int")
    c.eq("quoted docstring", qorv.BakerObject.outputPath.__doc__.splitlines()[0], '"outputPath": str')
    c.eq("method docstring", qorv.BakerObject.bake.__doc__.splitlines()[0], "bake()")
    c.eq("import docstring", qorv.BakerObject.importModel.__doc__.splitlines()[2].split(". ")[0] + ".",
         "Imports a model file via the Baker's quick loader.")
    c.eq("link signature", qorv.BakerObject.linkTextureProject.__doc__.splitlines()[0],
         "linkTextureProject(proj: qorv.TextureProjectObject) -> None")

    b.tileMode = 0
    c.raises("sets outside their mode", Exception,
             "qorv.BakerObject.tileMode must be Multiple mode before calling this function!",
             lambda: b.getTextureSetCount())
    c.raises("tiles outside their mode", Exception,
             "qorv.BakerObject.tileMode must be UDIM mode before calling this function!",
             lambda: b.getUDIMTileName(0))
    b.tileMode = 1
    c.eq("no sets yet", b.getTextureSetCount(), 0)
    c.raises("no index", IndexError, "qorv.BakerObject index out of range", lambda: b.getTextureSetName())
    group = b.addGroup()
    c.eq("group name", group.name, "Bake Group")
    c.eq("group members", [o.name for o in group.getChildren()], ["High", "Low"])

    c.raises("preset without a name", Exception, "qorv.BakerObject.savePreset requires a non-empty string argument.",
             lambda: b.savePreset())
    c.raises("missing preset", FileNotFoundError, "qorv.BakerOject.loadPreset could not find the preset passed to it.",
             lambda: b.loadPreset("nothing here"))
    b.savePreset("mine")
    other = qorv.BakerObject()
    other.loadPreset("mine")
    other.loadPreset(os.path.join(os.environ["XDG_DATA_HOME"], "Quorvane Lantrix 5", "baker", "mine.lqbake"))

    qorv.newScene()
    c.raises("gone project", ReferenceError, "The Scene Object doesn't exist anymore", lambda: b.outputBits)


def maps(c):
    b = qorv.BakerObject()
    n = b.getMap("Normals")
    c.eq("normal map type", type(n), qorv.NormalBakerMap)
    c.eq("plain map type", type(b.getMap("Material ID")), qorv.BakerMap)
    c.eq("metalness map type", type(b.getMap("Metalness")), qorv.MetalnessBakerMap)
    all_maps = b.getAllMaps()
    c.eq("every map in order", [len(all_maps), type(all_maps[0]), type(all_maps[-1])],
         [31, qorv.NormalBakerMap, qorv.BakerMap])
    c.raises("unknown map", Exception, "Map could not be found in BakerObject!", lambda: b.getMap("Nothing"))
    c.raises("not constructible", Exception,
             "This class cannot be constructed, it can only be created by qorv.BakerObject.getMap(name).",
             lambda: qorv.BakerMap())
    c.eq("default choice", [m.enabled for m in (b.getMap("Normals"), b.getMap("Curvature"), b.getMap("Height"))],
         [True, False, False])
    h = b.getMap("Height")
    h.enabled = True
    c.eq("enabled sets both flags", h.enabled, True)
    n.suffix = "nrm"
    c.eq("suffix shared by map objects", b.getMap("Normals").suffix, "nrm")
    n.resetSuffix()
    c.eq("suffix reset", n.suffix, "normal")
    n.flipY = True
    c.eq("normal setting shared", b.getMap("Normals").flipY, True)
    p = b.getMap("Position")
    p.normalization = "bounding box"
    c.eq("unknown normalization kept", p.normalization, "Bounding Sphere")
    p.normalization = "Disabled"
    c.eq("normalization", p.normalization, "Disabled")
    w = b.getMap("Wireframe")
    w.wireframeColor = [1, 0.5, 0]
    c.eq("wire colour", w.wireframeColor, [1.0, 0.5, 0.0])
    c.raises("wire colour of four", TypeError, "The attribute value must be a list of 3 floats",
             lambda: setattr(w, "wireframeColor", [1, 2, 3, 4]))
    ao = b.getMap("Ambient Occlusion")
    ao.rayCount = 64
    ao.twoSided = True
    c.eq("ao settings", [ao.rayCount, ao.twoSided, ao.dither], [64, True, True])
    c.raises("wrong kind", TypeError, "The attribute value must be a boolean", lambda: setattr(ao, "twoSided", 3))
    # The ray settings of the other hemisphere maps, read and written through their own map objects.
    t = b.getMap("Thickness")
    t.rayCount = 32
    bent = b.getMap("Bent Normals (Object)")
    bent.rayCount = 48
    bent.searchDistance = 2.5
    bent.ignoreGroups = False
    bent.flipX = True
    c.eq("thickness and bent normal settings", [t.rayCount, bent.rayCount, bent.searchDistance, bent.ignoreGroups,
                                                 bent.flipX], [32, 48, 2.5, False, True])
    b.destroy()
    c.raises("map of a gone project", ReferenceError, None, lambda: n.suffix)


def bakes(c):
    root = harness.scratch_folder()
    qorv.getPreferences().importModelsAsReferences = False
    model = write_rock(root, "rock")
    b = qorv.BakerObject()
    b.importModel(model)
    b.outputWidth = 64
    b.outputHeight = 64
    b.outputSamples = 1

    b.outputPath = os.path.join(root, "missing", "rock.png")
    c.raises("missing folder", Exception, "Bake failed - check output path to see if it's valid.", lambda: b.bake())

    b.outputPath = os.path.join(root, "rock.png")
    c.eq("bake returns None", b.bake(), None)
    path = os.path.join(root, "rock_normal.png")
    c.true("normal map written", os.path.exists(path), sorted(os.listdir(root)))
    if os.path.exists(path):
        pixel, size = harness.png_pixel(path, 16, 47)
        c.eq("map size", size, (64, 64))
        c.true("straight tangent normal", abs(pixel[0] - 128) <= 3 and abs(pixel[1] - 128) <= 3 and pixel[2] >= 250,
               pixel)
    b.bakePSD()
    c.true("layered PSD written", os.path.exists(os.path.join(root, "rock.psd")), sorted(os.listdir(root)))
    os.remove(path)
    c.eq("bakeAll returns None", qorv.bakeAll(), None)
    c.true("bakeAll wrote the map again", os.path.exists(path), sorted(os.listdir(root)))
    qorv.freeUnusedResources()

    # Without a bake group nothing bakes, and the earlier map stays.
    for group in b.getChildren():
        group.destroy()
    before = os.path.getmtime(path)
    c.raises("no group", Exception, "Bake failed - check output path to see if it's valid.", lambda: b.bake())
    c.eq("earlier map untouched", os.path.getmtime(path), before)


def imports(c):
    root = harness.scratch_folder()
    path = write_rock(root, "Rock")
    b = qorv.BakerObject()
    c.raises("missing model", FileNotFoundError, "qorv.BakerObject.importModel could not open the model file",
             lambda: b.importModel(os.path.join(root, "missing.obj")))
    b.importModel(path)
    groups = b.getChildren()
    c.eq("one group named by the meshes", [g.name for g in groups], ["Rock"])
    if groups:
        members = groups[0].getChildren()
        c.eq("members", [[o.name for o in m.getChildren()] for m in members], [["Rock_high"], ["Rock_low"]])
    target = b.getChildren()[0].getChildren()[1]
    c.eq("the low side is a target", type(target), qorv.BakerTargetObject)
    target.minOffset = 0.5
    target.maxOffset = 0.25
    target.cageAlpha = 0.8
    target.excludeWhenIgnoringGroups = True
    c.eq("target settings as written", [target.minOffset, target.maxOffset, target.cageAlpha,
                                         target.excludeWhenIgnoringGroups], [0.5, 0.25, 0.800000011920929, True])
    c.eq("estimate returns None", target.estimateOffset(), None)
    c.raises("not constructible", TypeError, None, lambda: qorv.BakerTargetObject())
    c.eq("docstring", qorv.BakerTargetObject.minOffset.__doc__.splitlines()[0], '"minOffset": float')
    target.minOffset = 0.0
    target.maxOffset = 0.02
    b.importModel(path)
    c.eq("a second load replaces the meshes", [len(m.getChildren()) for m in b.getChildren()[0].getChildren()], [1, 1])
    b.outputWidth = 64
    b.outputHeight = 64
    b.outputSamples = 1
    b.outputPath = os.path.join(root, "rock.png")
    b.bake()
    out = os.path.join(root, "rock_normal.png")
    c.true("normal map of the grouped meshes", os.path.exists(out), sorted(os.listdir(root)))
    if os.path.exists(out):
        pixel, _ = harness.png_pixel(out, 16, 47)
        c.true("flat normal", abs(pixel[0] - 128) <= 3 and pixel[2] >= 250, pixel)


def links(c):
    root = harness.scratch_folder()
    model = write_rock(root, "Rock")
    b = qorv.BakerObject()
    b.importModel(model)
    b.outputWidth = 64
    b.outputHeight = 64
    b.outputSamples = 1
    b.outputPath = os.path.join(root, "rock.png")
    b.getMap("Normals (Object)").enabled = True
    b.bake()

    # The preview material shows the baked normals on the low mesh's own material; the
    # high mesh, which shared it, gets a copy first.
    b.applyPreviewMaterial()
    low = b.getChildren()[0].getChildren()[1].getChildren()[0].getChildren()[0]
    high = b.getChildren()[0].getChildren()[0].getChildren()[0].getChildren()[0]
    c.eq("surface of the low material", low.material.getSubroutine("surface").name, "Normals")
    c.eq("high copy", high.material.name, low.material.name + "_high")

    project = qorv.TextureProjectObject()
    c.eq("not a scene object", b.linkTextureProject(5), None)
    c.raises("not a texture project", ValueError,
             "qorv.BakerObject.linkTextureProject(textureset, proj) requires a Texture Project as an argument.",
             lambda: b.linkTextureProject(b))
    c.eq("no map before the link", project.getInputMap("Normal Object"), None)
    c.eq("link returns None", b.linkTextureProject(project), None)
    c.true("object normals pushed", project.getInputMap("Normal Object") is not None)
    c.true("tangent normals pushed", project.getInputMap("Normal") is not None)
    c.eq("a map not baked is not pushed", project.getInputMap("Curvature"), None)


def main(c):
    attributes(c)
    maps(c)
    bakes(c)
    imports(c)
    links(c)


harness.run(main)
