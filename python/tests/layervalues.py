"""Layer value objects and per-map dictionaries: gradients, levels, curves, the
projector and material surface of a fill, the maps object's members, and value objects
that outlive the effect they were made for."""
import gc
import sys
import warnings

import harness
import qorv

BY_PROPERTIES = "This class cannot be constructed, it can only be created by qorv.TextureProjectLayer properties."


def types(c):
    for kind, doc, text in [
            (qorv.GradientData, "Gradient Data, used with Texture Project layers to control various effects.",
             BY_PROPERTIES),
            (qorv.LevelData, "Level Data, used with Texture Project layers to control various effects.", BY_PROPERTIES),
            (qorv.Spline, "Spline Data, used with Texture Project layers to control various effects.",
             "This class cannot be constructed, it can only be created by qorv.Spline properties."),
            (qorv.Projector, "A Projector object that controls layer projection.", BY_PROPERTIES),
            (qorv.MaterialSurfaceMap, "A Material Surface Map, with customizable parameters.", BY_PROPERTIES),
            (qorv.TextureProjectLayerMaps, "Per map settings for layers/brushes.",
             "This class cannot be constructed, it can only be created by qorv.TextureProjectLayer.map.")]:
        c.eq(kind.__name__ + " doc", kind.__doc__, doc)
        c.raises("construct " + kind.__name__, Exception, text, kind)
        c.true("subclassable " + kind.__name__, type("Sub", (kind,), {}) is not None)


def maps_object(c, tp):
    checkered = tp.addLayer("Checkered")
    maps = checkered.maps
    c.true("maps type", isinstance(maps, qorv.TextureProjectLayerMaps), type(maps))
    c.eq("a kind without per-map values has no dictionaries",
         [getattr(maps, m) for m in ("mask", "albedo", "sheen", "transmissionMask")], [None] * 4)
    c.true("no member for Custom", not hasattr(maps, "custom"), dir(maps))
    c.raises("albedo is read-only", AttributeError, None, lambda: setattr(maps, "albedo", {}))
    maps.sheenRoughness = {"mine": 1}
    maps.transmissionMask = 5
    c.eq("writable slots", (maps.sheenRoughness, maps.transmissionMask), ({"mine": 1}, 5))
    c.eq("member doc", type(maps).albedo.__doc__.split("\n")[0], "albedo: dict")
    c.eq("layer's maps member", type(checkered).maps.__doc__, "maps: qorv.TextureProjectLayerMaps")
    checkered.remove()


def gradients(c, tp):
    perlin = tp.addLayer("Perlin")
    albedo = perlin.maps.albedo
    c.eq("perlin keys", sorted(albedo), ["gradient"])
    g = albedo["gradient"]
    c.true("gradient type", isinstance(g, qorv.GradientData), type(g))
    c.true("one object per map", g is not perlin.maps.roughness["gradient"], perlin.maps.roughness)
    g.reset()
    c.eq("reset count", g.getColorCount(), 2)
    colour, weight = g.getColor(0)
    c.eq("first stop black", colour, [0.0, 0.0, 0.0])
    c.true("weight a float", isinstance(weight, float), weight)
    for index in (2, -1, 2 ** 40):
        c.eq("getColor(%d)" % index, g.getColor(index), None)
    g.addColor([1, 0, 0], 1.5, 2.0)
    c.eq("added at the end, clamped", (g.getColorCount(), g.getColor(2)), (3, ([1.0, 0.0, 0.0], 1.0)))
    g.setColor(1, [0, 0.5, 0], -3)
    c.eq("set", g.getColor(1), ([0.0, 0.5, 0.0], 0.0))
    g.setColor(7, [1, 1, 1], 0.5)
    c.eq("set outside changes nothing", g.getColorCount(), 3)
    c.raises("colour of two", TypeError, "The attribute value must be a list of 3 floats",
             lambda: g.addColor([1, 0], 0.5, 0.5))
    c.eq("a failed add adds nothing", g.getColorCount(), 3)
    c.eq("another map untouched", perlin.maps.roughness["gradient"].getColorCount(), 2)
    c.eq("a new object reads the same value",
         [l.maps.albedo["gradient"].getColorCount() for l in tp.getAllLayers() if type(l) is type(perlin)], [3])
    return perlin


def levels_and_curves(c, tp):
    levels = tp.addLayer("Levels")
    d = levels.maps.albedo
    c.eq("levels keys", sorted(d), sorted(["levelRGB", "levelR", "levelG", "levelB", "levelA"]))
    r, g = d["levelR"], d["levelG"]
    c.true("level type", isinstance(r, qorv.LevelData), type(r))
    r.setLevel("r", 0.1, 2.0, 0.9, 0.2, 0.8)
    c.eq("level written unclamped", [round(v, 5) for v in r.getHandle("x")], [0.1, 2.0, 0.9, 0.2, 0.8])
    r.setLevel("r", -1, 0, 5, 0, 1)
    c.eq("no clamp", r.getHandle("r")[:3], [-1.0, 0.0, 5.0])
    c.eq("the other level untouched", g.getHandle("g"), [0.0, 1.0, 1.0, 0.0, 1.0])
    r.reset()
    c.eq("reset", r.getHandle("r"), [0.0, 1.0, 1.0, 0.0, 1.0])
    c.raises("setLevel without numbers", TypeError, None, lambda: r.setLevel("r", "a", 1, 1, 1, 1))

    curves = tp.addLayer("Curves")
    s = curves.maps.normal["splineG"]
    c.true("spline type", isinstance(s, qorv.Spline), type(s))
    s.reset()
    c.eq("reset handles", [s.getHandle(i)[:2] for i in range(s.getHandleCount())], [[0.0, 0.0], [1.0, 1.0]])
    s.addHandle(2, -1)
    c.eq("added clamped, not sorted", (s.getHandleCount(), s.getHandle(2)[:2]), (3, [1.0, 0.0]))
    s.setHandle(1, 0.5, 0.25)
    c.eq("set unclamped", s.getHandle(1)[:2], [0.5, 0.25])
    s.setHandle(-1, 0.3, 0.3)
    c.eq("index -1 changes nothing", [s.getHandle(i)[:2] for i in range(3)], [[0.0, 0.0], [0.5, 0.25], [1.0, 0.0]])
    c.eq("getHandle(-1)", s.getHandle(-1), None)
    c.eq("three values a handle", len(s.getHandle(0)), 3)
    levels.remove()
    curves.remove()


def fill_surface(c, tp):
    fill = tp.addLayer("Fill")
    c.true("fill attributes", hasattr(fill, "projection") and hasattr(fill, "material"), dir(fill))
    c.eq("material attribute doc", type(fill).material.__doc__, "material: qorv.Material\nProperty of a layer.")
    c.eq("projection doc", type(fill).projection.__doc__, "projection: Any\nA property of a layer.")
    c.eq("no material yet", fill.material, None)
    c.raises("material of a number", TypeError, None, lambda: setattr(fill, "material", 5))

    p = fill.projection
    c.true("projector type", isinstance(p, qorv.Projector), type(p))
    # A name it does not take (letter case counts; "spline" is read-only) changes
    # nothing and says which names it takes.
    accepted = "'uv', 'triplanar', 'positional', 'brush', 'planar', 'decal_planar', 'decal_sticker'"
    for text, want, warned in [("planar", "planar", False), ("Planar", "planar", True), ("spline", "planar", True),
                               ("UV", "planar", True), ("", "planar", True), ("uv", "uv", False),
                               ("decal_sticker", "decal_sticker", False), ("triplanar", "triplanar", False)]:
        said = ["projectionMethod: %r is not one of %s; nothing was changed." % (text, accepted)] if warned else []
        with warnings.catch_warnings(record=True) as seen:
            warnings.simplefilter("always")
            p.projectionMethod = text
        c.eq("projectionMethod = %r" % text, (p.projectionMethod, [str(w.message) for w in seen]), (want, said))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        c.raises("the warning as an error", Warning,
                 "projectionMethod: 'UV' is not one of %s; nothing was changed." % accepted,
                 lambda: setattr(p, "projectionMethod", "UV"))
    c.eq("the error changed nothing either", p.projectionMethod, "triplanar")
    c.eq("a new projector object reads the effect", fill.projection.projectionMethod, "triplanar")
    p.tiling = [2, 3]
    p.position = [1, 2, 3]
    p.clamp = True
    p.edgeFade = 0.25
    c.eq("projector values", (p.tiling, p.position, p.clamp, p.edgeFade), ([2.0, 3.0], [1.0, 2.0, 3.0], True, 0.25))
    c.raises("tiling of one", TypeError, "The attribute value must be a list of 2 floats",
             lambda: setattr(p, "tiling", [1]))
    c.eq("a failed write keeps the value", p.tiling, [2.0, 3.0])
    p.transform = [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1]
    c.eq("transform moves and scales", ([round(v, 4) for v in p.position], [round(v, 4) for v in p.scale]),
         ([5.0, 6.0, 7.0], [2.0, 2.0, 2.0]))
    c.eq("transform read back", [round(v, 4) for v in p.transform], [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1])

    albedo = fill.maps.albedo
    c.eq("fill keys", sorted(albedo), ["channel"])
    m = albedo["channel"]
    c.true("surface map type", isinstance(m, qorv.MaterialSurfaceMap), type(m))
    c.true("one per map", m is not fill.maps.roughness["channel"], fill.maps.roughness)
    c.eq("no texture", m.texture, None)
    m.mode = "material"
    c.eq("mode written", m.mode, "material")
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        m.mode = "Texture"
    c.eq("mode texts are exact", (m.mode, [str(w.message) for w in seen]),
         ("material", ["mode: 'Texture' is not one of 'texture', 'material'; nothing was changed."]))
    m.mode = "texture"
    m.contrast = 0.3
    m.invert = True
    m.color = [0.25, 0.5, 0.75]
    c.eq("surface values", (round(m.contrast, 5), m.invert, m.color), (0.3, True, [0.25, 0.5, 0.75]))
    m.reset()
    c.eq("reset", (m.contrast, m.invert), (1.0, False))

    tp.addLinkedMaterial()
    material = qorv.getAllMaterials()[-1]
    fill.material = material
    c.eq("material set", fill.material.name, material.name)
    c.eq("a material puts the maps in material mode", fill.maps.roughness["channel"].mode, "material")

    tiles = tp.addLayer("Tiles")
    d = tiles.maps.albedo
    c.eq("tiles keys", sorted(d), ["bevelColors", "gradient", "groutColors", "shadowColors", "tileColors"])
    c.true("colour tables are lists", all(isinstance(d[k], list) and len(d[k]) == 3 for k in
                                          ("bevelColors", "groutColors", "shadowColors", "tileColors")), d)
    d["tileColors"][0] = 9.0
    again = [l for l in tp.getAllLayers() if type(l) is type(tiles)][0]
    c.true("copies: the effect's table is untouched", again.maps.albedo["tileColors"][0] != 9.0,
           again.maps.albedo["tileColors"])
    tiles.remove()
    return fill


def stale(c, tp, perlin, fill):
    # Value objects of a removed layer keep the layer alive and keep answering.
    g = perlin.maps.albedo["gradient"]
    m = fill.maps.albedo["channel"]
    p = fill.projection
    perlin.remove()
    fill.remove()
    c.eq("removed layer's gradient", g.getColorCount(), 3)
    p.projectionMethod = "planar"
    c.eq("removed layer's projector", p.projectionMethod, "planar")
    c.eq("removed layer's surface", m.mode, "material")

    # Cycles (layer, maps, dictionaries, values) are collected.
    kind = type(perlin)
    del g, m, p, perlin, fill
    gc.collect()
    start = sys.getrefcount(kind)
    layer = tp.addLayer("Perlin")
    for _ in range(200):
        tp.getAllLayers()
        layer.maps.albedo["gradient"].getColorCount()
    layer.remove()
    del layer
    gc.collect()
    c.eq("run-time type references back", sys.getrefcount(kind), start)


BAD_VALUES = [None, "", 2 ** 70, -2 ** 70, float("nan"), float("inf"), [], list(range(100000)), object()]


def docs_and_bad_input(c, tp):
    # Every method and attribute opens its docstring with its own signature.
    for kind in (qorv.GradientData, qorv.LevelData, qorv.Spline, qorv.Projector, qorv.MaterialSurfaceMap,
                 qorv.TextureProjectLayerMaps):
        for name, member in vars(kind).items():
            if name.startswith("_"):
                continue
            c.true("doc of %s.%s" % (kind.__name__, name), (member.__doc__ or "").startswith(name), member.__doc__)

    # Any value given to any attribute or method gives a value or an exception.
    fill = tp.addLayer("Fill")
    levels = tp.addLayer("Levels")
    curves = tp.addLayer("Curves")
    perlin = tp.addLayer("Perlin")
    objects = [fill.projection, fill.maps.albedo["channel"], levels.maps.mask["levelA"],
               curves.maps.mask["splineB"], perlin.maps.mask["gradient"], fill.maps]
    for obj in objects:
        for name in dir(type(obj)):
            if name.startswith("_"):
                continue
            member = getattr(type(obj), name)
            for value in BAD_VALUES:
                try:
                    if callable(member):
                        getattr(obj, name)(value)
                        getattr(obj, name)(0, value, value)
                    else:
                        setattr(obj, name, value)
                        getattr(obj, name)
                except Exception:
                    pass
    c.true("still answering", isinstance(fill.projection.projectionMethod, str), fill.projection.projectionMethod)
    for layer in (fill, levels, curves, perlin):
        layer.remove()


def conversions_leave_nothing(c, tp):
    """A Levels layer converted over and over (a run-time type, a maps object, 24
    dictionaries of five level objects each): after warm-up, memory and the type's
    references stay where they were."""
    import tracemalloc
    levels = tp.addLayer("Levels")
    kind = type(levels)
    del levels
    for _ in range(200):
        tp.getAllLayers()
    gc.collect()
    start = sys.getrefcount(kind)
    tracemalloc.start()
    before = tracemalloc.get_traced_memory()[0]
    converted = 0
    for _ in range(10000):
        for layer in tp.getAllLayers():
            converted += isinstance(layer.maps.albedo["levelR"], qorv.LevelData)
    del layer
    gc.collect()
    grown = tracemalloc.get_traced_memory()[0] - before
    tracemalloc.stop()
    c.eq("converted", converted, 10000)
    c.true("no growth over 10000 conversions", grown < 64 * 1024, grown)
    c.eq("run-time type references after 10000 conversions", sys.getrefcount(kind), start)
    for layer in tp.getAllLayers():
        layer.remove()


def main(c):
    tp = qorv.TextureProjectObject("ignored")
    tp.projectWidth = 32
    tp.projectHeight = 32
    types(c)
    maps_object(c, tp)
    perlin = gradients(c, tp)
    levels_and_curves(c, tp)
    fill = fill_surface(c, tp)
    stale(c, tp, perlin, fill)
    docs_and_bad_input(c, tp)
    conversions_leave_nothing(c, tp)


harness.run(main)
