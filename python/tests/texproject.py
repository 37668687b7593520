"""Texture project objects: options with their clamps, project maps and formats, input
maps, the export scale, layer type names, and wrappers of a project that went away."""
import os
import struct
import warnings

import harness
import qorv

CHANNELS = ["Mask", "Normal", "Albedo", "Specular", "Gloss", "Roughness", "Metalness", "Ambient Occlusion", "Cavity",
            "Transparency", "Displacement", "Albedo (Metal)", "Bump", "Emissive", "Scatter", "Transmission Mask",
            "Anisotropic Dir.", "Fuzz", "Sheen", "Sheen Roughness", "Custom", "Refraction Depth", "Glint",
            "Glint Roughness"]


def options(c, tp):
    for name, value, want in [("projectWidth", 20000, 16384), ("projectWidth", 0, 1), ("projectWidth", 64, 64),
                              ("projectHeight", 32, 32), ("paddingSize", -5, 0), ("paddingSize", 70000, 65535),
                              ("paddingSize", 8, 8), ("previewUndersample", 9, 4), ("previewUndersample", 0, 1),
                              ("viewportUndersample", 4, 4), ("viewportUndersample", 1, 1),
                              ("useBumpAsDetailNormals", False, False), ("bumpDetailWeight", -3.5, -3.5),
                              ("useHeightAsParallax", True, True), ("useThicknessAsScatter", False, False),
                              ("metalnessThresholdCenter", 0.5, 0.5), ("metalnessThresholdRange", 0.25, 0.25),
                              ("viewportQuality", "Fast", "fast"), ("viewportQuality", "FULL", "full"),
                              ("reflectionWorkflow", "Specular", "specular"), ("reflectionWorkflow", "other", "specular"),
                              ("reflectionWorkflow", "metalness", "metalness"), ("outputPathBaseName", "wood", "wood")]:
        setattr(tp, name, value)
        c.eq("%s = %r" % (name, value), getattr(tp, name), want)
    c.raises("viewportUndersample 3", ValueError, "viewportUndersample requires a valid value of 1, 2, 4 or 8.",
             lambda: setattr(tp, "viewportUndersample", 3))
    c.eq("kept", tp.viewportUndersample, 1)
    c.raises("width 'x'", TypeError, "The attribute value must be an int", lambda: setattr(tp, "projectWidth", "x"))
    c.raises("del width", TypeError, "Cannot delete the attribute", lambda: delattr(tp, "projectWidth"))

    tp.projectWidth = 2048
    tp.projectHeight = 1024
    tp.outputWidth = 1024
    c.eq("output scale shared", (tp.outputWidth, tp.outputHeight), (1024, 512))
    for bad in (0, -1, 10 ** 6):
        c.raises("outputWidth %d" % bad, ValueError, "The output size must be from 1 to the largest texture size",
                 lambda: setattr(tp, "outputWidth", bad))
    c.eq("scale kept", tp.outputHeight, 512)
    tp.projectWidth = 64
    tp.projectHeight = 64


def maps(c, tp):
    c.eq("all project maps", tp.getAllProjectMaps(), CHANNELS)
    tp.addProjectMap("NORMAL")
    tp.addProjectMap("no such map")
    tp.removeProjectMap("no such map")
    tp.addDefaultProjectMaps()
    tp.removeProjectMap("bump")
    c.true("a format", tp.getProjectMapFormat("albedo").startswith(("RGB", "Grayscale")), tp.getProjectMapFormat("albedo"))
    tp.setProjectMapFormat("Albedo", "rgb 16-bit (linear)")
    c.eq("format", tp.getProjectMapFormat("ALBEDO"), "RGB 16-bit (Linear)")
    c.raises("format of nothing", ValueError, "channel must be a valid channel name",
             lambda: tp.getProjectMapFormat("nothing"))
    for channel, fmt in [("nothing", "RGB 8-bit (sRGB)"), ("Albedo", "RGB 9-bit")]:
        c.raises("set format %s %s" % (channel, fmt), ValueError,
                 "channel must be a valid channel name, format a valid channel format.",
                 lambda: tp.setProjectMapFormat(channel, fmt))
    c.eq("format kept", tp.getProjectMapFormat("Albedo"), "RGB 16-bit (Linear)")
    c.eq("no AO map", tp.getInputMap("ao"), None)
    c.eq("no such input map", tp.getInputMap("nothing"), None)
    c.raises("input map from a path", TypeError, "The attribute value must be a Texture",
             lambda: tp.setInputMap("AO", "/tmp/ao.png"))
    # The input maps go by their own names: a channel's name binds nothing, and says so.
    root = os.environ["TEST_ROOT"]
    harness.write_tga(root + "/ao.tga", 4, 4, lambda x, y: (200, 200, 200, 255))
    texture = qorv.Image(root + "/ao.tga").createTexture(False)
    for name, bound, said in [("Ambient Occlusion", False, ["setInputMap: 'Ambient Occlusion' names no input map; "
                                                            "nothing was bound."]),
                              ("Invalid Input Enum", False, ["setInputMap: 'Invalid Input Enum' names no input map; "
                                                             "nothing was bound."]),
                              ("ao", True, [])]:
        with warnings.catch_warnings(record=True) as seen:
            warnings.simplefilter("always")
            tp.setInputMap(name, texture)
        c.eq("setInputMap %r warns" % name, [str(w.message) for w in seen], said)
        c.eq("setInputMap %r binds" % name, tp.getInputMap("AO") is not None, bound)
    types = tp.getAllLayerTypes()
    c.eq("layer types", (len(types), types[:4]), (28, ["Paint", "Vector", "Fill", "Decal"]))
    c.true("perlin", "Perlin" in types and "Levels" in types, types)
    tp.recomposite()

    before = len(qorv.getAllMaterials())
    tp.addLinkedMaterial()
    c.eq("a new material", len(qorv.getAllMaterials()), before + 1)
    tp.addLinkedMaterial(qorv.getAllMaterials()[0])
    c.eq("an existing material adds none", len(qorv.getAllMaterials()), before + 1)
    c.raises("not a material", TypeError, None, lambda: tp.addLinkedMaterial(5))


def links(c, tp):
    wood = qorv.Material(name="Linked Wood")
    c.eq("an unlinked material shows no albedo map", wood.albedo.getField("Albedo Map"), None)
    tp.addLinkedMaterial(qorv.findMaterial("Linked Wood"))
    c.true("the project's albedo feeds the linked material", wood.albedo.getField("Albedo Map") is not None,
           wood.albedo.getFieldNames())
    c.eq("its reflectivity follows the workflow", wood.reflectivity.name, "Metalness")
    tp.recomposite()
    # The project's composites have no file, but the project makes them again after a load.
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        qorv.saveScene(os.path.join(os.environ["TEST_ROOT"], "linked.lqscene"))
    c.eq("a linked material's maps are not named as lost", [str(w.message) for w in seen], [])
    # Linked to a project without channels, the material lets the first one's textures go.
    other = qorv.TextureProjectObject()
    other.addLinkedMaterial(wood)
    c.eq("the other project's link takes the textures out", wood.albedo.getField("Albedo Map"), None)
    wood.destroy()
    c.raises("gone from the scene", ReferenceError, "Unable to find Material: Linked Wood",
             lambda: qorv.findMaterial("Linked Wood"))
    tp.recomposite()


def layers(c, tp):
    c.raises("construct a layer", Exception,
             "This class cannot be constructed, it can only be created by qorv.TextureProjectObject.addLayer(type: str), "
             "qorv.TextureProjectLayer.addContentChild(contentType: str), qorv.TextureProjectLayer.addMaskChild(maskType: str), "
             "or qorv.TextureProjectObject.getAllLayers().",
             qorv.TextureProjectLayer)
    c.raises("unknown layer type", ValueError, "Layer type does not exist.", lambda: tp.addLayer("nothing"))
    perlin = tp.addLayer("perlin")
    c.eq("run-time type", type(perlin).__name__, "TextureProjectLayerPerlin")
    c.true("base type", isinstance(perlin, qorv.TextureProjectLayer), type(perlin).__mro__)
    c.true("in the module", getattr(qorv, "qorv.TextureProjectLayerPerlin") is type(perlin), dir(qorv))
    c.eq("type doc", type(perlin).__doc__, "A texture project layer. Used to configure a given layer.")
    fill = tp.addLayer("Fill")
    c.eq("fill type", type(fill).__name__, "TextureProjectLayerFill")
    again = tp.getAllLayers()
    c.eq("one type per kind", sorted(type(l).__name__ for l in again),
         ["TextureProjectLayerFill", "TextureProjectLayerPerlin"])
    c.true("same type object", any(type(l) is type(perlin) for l in again), again)
    c.true("new objects", all(l is not perlin and l is not fill for l in again), again)

    perlin.name = "Noise"
    c.eq("find by name", tp.findLayerByName("Noise").name, "Noise")
    c.eq("names are exact", tp.findLayerByName("noise"), None)
    perlin.visible = False
    perlin.opacity = 1.5
    c.eq("written", (perlin.visible, perlin.opacity), (False, 1.5))
    c.true("uid", isinstance(perlin.uid, int) and -2 ** 31 <= perlin.uid < 2 ** 31, perlin.uid)
    c.raises("uid write", ValueError, "You cannot set a layer's uid.", lambda: setattr(perlin, "uid", 3))
    c.raises("parent write", ValueError,
             "You cannot set a layer's parent. Use addContent/MaskChild(effect: str) instead.",
             lambda: setattr(perlin, "parent", fill))
    c.eq("top level", (perlin.parent, perlin.contentChildren), (None, None))
    c.eq("mask color", perlin.maskColor, 1.0)

    perlin.setBlendMode("albedo", "MULTIPLY")
    c.eq("blend", perlin.getBlendMode("Albedo"), "Multiply")
    c.true("other map kept", perlin.getBlendMode("Roughness") != "Multiply", perlin.getBlendMode("Roughness"))
    c.raises("blend of no map", ValueError, "You can only get the blend mode from a valid project map.",
             lambda: perlin.getBlendMode("nothing"))
    c.raises("no such blend", ValueError, "You must supply a valid blend mode to set this layer with.",
             lambda: perlin.setBlendMode("Albedo", "Mix"))
    perlin.activeProjectMaps = ["albedo", "nothing"]
    c.eq("active maps", perlin.activeProjectMaps, ["Albedo"])
    perlin.activeProjectMaps = ("Normal",)
    c.eq("a tuple is ignored", perlin.activeProjectMaps, ["Albedo"])
    c.raises("no child type", RuntimeError, "Failed to create layer color child.", perlin.addContentChild)
    c.eq("importStroke", perlin.importStroke("x.stroke"), True)
    perlin.clearContent()

    checkered = tp.addLayer("Checkered")
    c.eq("checkered type", type(checkered).__name__, "TextureProjectLayerCheckered")
    c.true("colour properties", isinstance(checkered.A, list) and len(checkered.B) == 3, (checkered.A, checkered.B))
    checkered.tileCount = 64
    checkered.invert = True
    checkered.A = [0.25, 0.5, 1]
    c.eq("properties written", (checkered.tileCount, checkered.invert, checkered.A), (64, True, [0.25, 0.5, 1.0]))
    c.raises("tileCount 'x'", TypeError, "The attribute value must be an int",
             lambda: setattr(checkered, "tileCount", "x"))
    c.eq("property docstring", type(checkered).tileCount.__doc__, "tileCount: int\nA property of a layer.")
    c.eq("another object of the layer reads the same",
         [l.tileCount for l in tp.getAllLayers() if type(l) is type(checkered)], [64])
    hue = tp.addLayer("hue / saturation")
    c.eq("hue type", type(hue).__name__, "TextureProjectLayerHueSaturation")
    c.true("no scalar properties on the fill", not hasattr(fill, "tileCount"), dir(fill))
    hue.remove()
    checkered.remove()

    order = [l.name for l in tp.getAllLayers()]
    first = [l for l in tp.getAllLayers() if l.name == order[0]][0]
    first.moveUp()
    c.eq("first stays first", [l.name for l in tp.getAllLayers()], order)
    first.moveDown()
    c.eq("moved down", [l.name for l in tp.getAllLayers()], [order[1], order[0]])
    copy = fill.duplicate()
    c.eq("duplicated", len(tp.getAllLayers()), 3)
    copy.remove()
    c.eq("removed", len(tp.getAllLayers()), 2)
    c.true("a removed layer's object still reads", copy.name.startswith(fill.name), copy.name)

    # Objects hold their run-time type; releasing them gives the references back.
    import gc
    import sys
    # Layer objects and their maps refer to each other: collect what earlier checks left
    # before counting.
    kind = type(perlin)
    gc.collect()
    start = sys.getrefcount(kind)
    for _ in range(500):
        tp.getAllLayers()
    gc.collect()
    c.eq("run-time type references", sys.getrefcount(kind), start)
    return perlin


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def fill_export(c, root):
    """A project that was never painted exports what its layers composite: a Fill of one
    colour writes that colour (linear in the project, sRGB in the 8-bit file), at the size
    the project was given after its maps were added."""
    tp = qorv.TextureProjectObject("fill")
    tp.addProjectMap("Albedo")
    fill = tp.addLayer("Fill")
    fill.maps.albedo["channel"].color = [0.25, 0.5, 0.75]
    tp.projectWidth = 128
    tp.projectHeight = 64
    n = tp.getOutputMapCount()
    tp.addOutputMap("fill", type="RGB", format="PNG", bitrate=8, rgb="Albedo")
    folder = os.path.join(root, "fill-export")
    tp.outputPath = folder
    tp.recomposite()
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        tp.exportOutputMap(n)
    c.eq("fill export warns of nothing", [str(w.message) for w in seen], [])
    files = sorted(f for f in os.listdir(folder) if f.endswith(".png")) if os.path.isdir(folder) else []
    c.eq("fill export writes one file", len(files), 1)
    if files:
        path = os.path.join(folder, files[0])
        c.eq("fill export size", png_size(path), (128, 64))
        got = harness.png_pixel(path, 64, 32)[0][:3]
        want = (137, 188, 225)
        c.true("fill export colour", all(abs(g - w) <= 2 for g, w in zip(got, want)), (got, want))


def outputs(c, tp, root):
    n = tp.getOutputMapCount()
    c.raises("only a suffix", ValueError,
             "`r`, `g`, and `b` keywords must be used together and set to existing channels in your project.",
             lambda: tp.addOutputMap("x"))
    for name, kw, text in [
            ("type", {"type": "RGBX"}, "`type` keyword must be one of the following: 'RGB', 'RGB+A', 'RGBA', 'R+G+B', "
                                       "'R+G+B+A', or 'Grayscale'"),
            ("format", {"format": "bmp"}, "`format` keyword must be one of the following: 'PNG', 'TGA', 'JPG', 'PSD'"),
            ("bitrate", {"bitrate": 12}, "`bitrate` keyword must be one of the following: 8, 16"),
            ("empty suffix", {"suffix": ""}, "addOutputMap requires a `suffix` str, `type` str, and `format`.")]:
        args = {"suffix": "x", "rgb": "Albedo"}
        args.update(kw)
        c.raises("addOutputMap " + name, ValueError, text, lambda: tp.addOutputMap(**args))
    c.eq("nothing added", tp.getOutputMapCount(), n)
    m = tp.addOutputMap("base", type="RGB", format="PNG", bitrate=8, rgb="Albedo")
    c.eq("new map", (m.suffix, m.type, m.format, m.bitrate, m.rgb, m.sRGB), ("base", "RGB", "png", 8, "albedo", True))
    c.eq("count", tp.getOutputMapCount(), n + 1)
    stale = tp.getOutputMap(n)
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        m.bitrate = 12
        m.format = "JPEG"
    c.eq("warnings", [str(w.message) for w in seen],
         ["TextureProjectOutputMap.bitrate must be either a 8 or 16.",
          "TextureProjectOutputMap.format must be either a 'tga', 'psd', 'jpg', or 'png'."])
    c.eq("unchanged", (m.bitrate, m.format), (8, "png"))
    m.a = "Roughness"
    c.eq("alpha makes RGB+A", (m.type, m.rgb, m.g, m.a), ("RGB+A", "albedo", "albedo", "roughness"))
    c.eq("written back", (tp.getOutputMap(n).type, tp.getOutputMap(n).a), ("RGB+A", "roughness"))
    stale.suffix = "stale"
    c.eq("a stale copy writes nothing", (tp.getOutputMap(n).suffix, stale.suffix), ("base", "base"))
    m.type = "rgb"
    c.eq("back to RGB", (m.type, m.rgb, m.a), ("RGB", "albedo", "none"))
    m.r = "nothing"
    c.eq("unknown channel ignored", m.type, "RGB")
    c.raises("getOutputMap 99", ValueError,
             "getMap(index: int) requires argument 'index' be between 0 and qorv.TextureProjectObject.getMapCount().",
             lambda: tp.getOutputMap(99))
    c.raises("remove without index", ValueError, "Index must be greater or equal to 0 and less than "
             "qorv.TextureProjectObject.getMapCount(), or a valid output map.", tp.removeOutputMap)
    c.raises("construct", Exception, "This class cannot be constructed, it can only be created by "
             "qorv.TextureProjectObject.getMap(i: int).", qorv.TextureProjectOutputMap)

    folder = os.path.join(root, "export")
    tp.outputPath = folder
    tp.recomposite()
    tp.exportOutputMapTiles(n, "tiled", [1001, 1002], 3)
    c.true("a miscounted list writes nothing", not os.path.exists(folder) or not os.listdir(folder), folder)
    c.raises("negative tile", ValueError, "Tiles must be 0 or UDIM numbers from 1001 to 1999.",
             lambda: tp.exportOutputMapTiles(n, "tiled", [-5], 1))
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        tp.exportOutputMapTiles(n, "tiled", [1001], 1)
    # The project composites into channel textures of its own: nothing packs white.
    c.eq("no white maps", [str(w.message) for w in seen], [])
    files = sorted(f for f in os.listdir(folder) if f.endswith(".png")) if os.path.isdir(folder) else []
    c.eq("one file", len(files), 1)
    if files:
        c.true("named by the base name", files[0].startswith("tiled"), files)
        # The output scale set in options() (0.5) holds: the file is the project's size halved.
        c.eq("export size", png_size(os.path.join(folder, files[0])), (32, 32))
    c.eq("base name kept", tp.outputPathBaseName, "tiled")
    c.true("asset image", isinstance(tp.generateExportAsset(n), qorv.Image), tp.generateExportAsset(n))
    c.raises("asset image 99", RuntimeError, "Failed to generate asset image.", lambda: tp.generateExportAsset(99))

    # A folder that cannot be made: nothing is written, and the script hears which.
    blocker = os.path.join(root, "blocker")
    open(blocker, "w").close()
    tp.outputPath = os.path.join(blocker, "sub")
    c.raises("a folder that cannot be made", OSError,
             'The export folder "' + os.path.join(blocker, "sub") + '/" cannot be made.',
             lambda: tp.exportOutputMap(n))
    # A map that cannot be written (a folder holds its name): the script is warned.
    if files:
        tp.outputPath = folder
        os.remove(os.path.join(folder, files[0]))
        os.mkdir(os.path.join(folder, files[0]))
        with warnings.catch_warnings(record=True) as seen:
            warnings.simplefilter("always")
            tp.exportOutputMapTiles(n, "tiled", [1001], 1)
        c.eq("nothing written warns", [str(w.message) for w in seen],
             ["exportOutputMapTiles wrote no file; see the log for why."])
    tp.removeOutputMap(m)
    c.eq("removed by value", tp.getOutputMapCount(), n)


def relative_export(c, root):
    """A relative export folder in a script is the script's working folder (the scene is
    unsaved), not the program's own folder."""
    tp = qorv.TextureProjectObject("relative")
    tp.addProjectMap("Albedo")
    tp.addLayer("Fill")
    tp.projectWidth = 16
    tp.projectHeight = 16
    n = tp.getOutputMapCount()
    tp.addOutputMap("rel", type="RGB", format="PNG", bitrate=8, rgb="Albedo")
    here = os.getcwd()
    os.chdir(root)
    try:
        tp.outputPath = "relative-export"
        tp.recomposite()
        tp.exportOutputMap(n)
    finally:
        os.chdir(here)
    folder = os.path.join(root, "relative-export")
    c.eq("kept as the folder it means", tp.outputPath, folder + "/")
    files = os.listdir(folder) if os.path.isdir(folder) else []
    c.eq("written beside the script's working folder", [f for f in files if f.endswith("_rel.png")], ["output_rel.png"])


def main(c):
    tp = qorv.TextureProjectObject("ignored")
    c.true("type", type(tp) is qorv.TextureProjectObject and isinstance(tp, qorv.SceneObject), type(tp))
    c.eq("name", tp.name, "Texture Project")
    found = [o for o in qorv.getAllObjects() if isinstance(o, qorv.TextureProjectObject)]
    c.eq("converted from the scene", len(found), 1)
    options(c, tp)
    maps(c, tp)
    links(c, tp)
    layer = layers(c, tp)
    outputs(c, tp, os.environ["TEST_ROOT"])
    qorv.newScene()
    c.eq("a layer object outlives its project", layer.name, "Noise")
    c.raises("gone: attribute", ReferenceError, "The Scene Object doesn't exist anymore", lambda: tp.projectWidth)
    c.raises("gone: method", ReferenceError, "The Scene Object doesn't exist anymore", tp.getAllProjectMaps)
    fill_export(c, os.environ["TEST_ROOT"])
    relative_export(c, os.environ["TEST_ROOT"])


harness.run(main)
