"""The whole module as a script sees it: its names in registration order (and the ones
whose subsystem has not landed yet), a signature docstring on every function, member and
run-time layer type, pydoc's page of it, and every member of every type given bad
values."""
import os
import pydoc

import harness
import qorv

# Functions in the order of the module's method table.
FUNCTIONS = """
getLantrixVersion getGraphicsAdapterName getPluginPath quit loadScene saveScene newScene getSceneUnitScale
getScenePath importModel importMaterial
renderCamera renderImages renderVideos exportViewer exportSceneUSD exportSceneGLTF exportSceneFBX exportSceneOBJ
exportSceneCOLLADA
frameObject frameScene getSceneBounds findObject setSelectedObjects getSelectedObject getSelectedObjects getAllObjects
groupObjects getAllMaterials findMaterial getSelectedMaterial getSelectedMaterialGroup bakeAll getCamera setCamera
getTimeline getLibrary getPreferences getTraceBackendType getOptimalTraceBackendType
shutdownPlugin fail log err clearTestLog
freeUnusedResources
showOpenFileDialog showOpenFolderDialog showSaveFileDialog showOkCancelDialog showOkDialog compressFile compressFolder
readAndExportStamp getStoreItem setStoreItem compareImages generateDifferenceImage
""".split()

# Types in registration order.
TYPES = """
SceneObject RenderObject RenderOptions RenderOutputOptions RenderPassOptions RenderCameraOptions BackdropObject
TransformObject LightObject CameraLimits CameraLens CameraPostEffect CameraObject ShadowCatcherObject SkyBoxObject
FogObject PyTurntableObject Mesh MeshObject SubMeshObject GradientData LevelData Spline Projector MaterialSurfaceMap
TextureProjectLayerMaps TextureProjectLayer TextureProjectOutputMap TextureProjectObject BakerMap PositionBakerMap
NormalBakerMap HeightBakerMap CurvatureBakerMap ThicknessBakerMap BentNormalBakerMap AOBakerMap UVIslandBakerMap
MetalnessBakerMap WireframeBakerMap BakerObject BakerTargetObject Material MaterialSubroutine Texture Image
ExternalObject Timeline Library Preferences UIControl UIWindow UIScrollBox UIDrawer UIColorPicker UIListBox UIButton
UIBaseTextField UITextField UITextFieldInt UITextFieldFloat UIBaseSlider UISliderFloat UISliderInt UICheckBox UILabel
Callbacks
""".split()

# Names whose native side belongs to a subsystem that has not landed.
WAITING = set()

# Names the module holds beyond the tables: the instance's callbacks object and the
# render method switch of the viewport.
BEYOND = ["setRenderMethod", "callbacks"]


def names(c):
    c.eq("counts", (len(FUNCTIONS), len(TYPES)), (59, 67))
    held = [n for n in vars(qorv) if not n.startswith("__") and not n.startswith("qorv.")]
    c.eq("waiting for their subsystem", [n for n in FUNCTIONS + TYPES if n not in held], sorted(WAITING))
    c.eq("beyond the tables", [n for n in held if n not in FUNCTIONS and n not in TYPES], BEYOND)
    c.eq("functions in table order", [n for n in held if n in FUNCTIONS], [n for n in FUNCTIONS if n not in WAITING])
    c.eq("types in registration order", [n for n in held if n in TYPES], TYPES)
    for n in TYPES:
        c.eq("full name of " + n, getattr(qorv, n).__module__ + "." + getattr(qorv, n).__qualname__, "qorv." + n)


def documented(c, owner, name, member):
    doc = member.__doc__ or ""
    first = doc.split("\n")[0]
    # The preference keys are quoted as they stand in the preferences file.
    if not (first.startswith(name + "(") or first.startswith(name + ":") or first == name
            or first.startswith('"%s"' % name)):
        c.true("signature docstring of %s.%s" % (owner, name), False, repr(doc[:80]))


def docstrings(c, kinds):
    for n in FUNCTIONS:
        if n not in WAITING:
            documented(c, "qorv", n, getattr(qorv, n))
    for kind in kinds:
        c.true("type docstring of " + kind.__name__, bool(kind.__doc__), kind.__doc__)
        for name, member in vars(kind).items():
            if not name.startswith("_"):
                documented(c, kind.__name__, name, member)
    page = pydoc.render_doc(qorv, renderer=pydoc.plaintext)
    c.true("pydoc page", "UIWindow" in page and "TextureProjectLayerPerlin" in page, page[:200])


# Layer kinds whose effect this build lacks (none: the vector layer comes from the
# spline tools).
UNAVAILABLE = set()


def every_layer_kind(c, tp):
    layers = []
    for name in tp.getAllLayerTypes():
        if name in UNAVAILABLE:
            c.raises("addLayer " + name, RuntimeError, "Failed to create layer.", lambda: tp.addLayer(name))
        else:
            layers.append(tp.addLayer(name))
    kinds = {type(layer) for layer in layers}
    c.eq("a type per kind", len(kinds), len(tp.getAllLayerTypes()) - len(UNAVAILABLE))
    for kind in kinds:
        c.true(kind.__name__ + " in the module", getattr(qorv, "qorv." + kind.__name__, None) is kind, kind)
        c.true(kind.__name__ + " base", kind.__base__ is qorv.TextureProjectLayer, kind.__mro__)
    return layers, sorted(kinds, key=lambda k: k.__name__)


BAD_VALUES = [None, "", 2 ** 70, -2 ** 70, float("nan"), float("inf"), [], list(range(10 ** 6)), object()]
# Members that end the sweep's own fixtures or start work the sweep is not about.
SKIPPED = {"remove", "duplicate", "clearContent", "exportAllOutputMaps", "addDefaultProjectMaps",
           "addLinkedMaterial", "addLayer", "addContentChild", "addMaskChild", "importStroke", "render", "bake",
           "destroy", "writeOut", "importImage"}


POKED = [0]


def poke(c, obj, owner):
    """Every attribute and method with every bad value: a value or an exception, never a
    SystemError (a binding that failed without saying why, or said why and succeeded)."""
    for name in dir(type(obj)):
        if name.startswith("_") or name in SKIPPED:
            continue
        member = getattr(type(obj), name)
        for value in BAD_VALUES:
            calls = [(value,), (value, value), (0, value), ("Albedo", value), (value, value, value, value)] \
                if callable(member) else [None]
            for args in calls:
                POKED[0] += 1
                try:
                    if args is None:
                        setattr(obj, name, value)
                        getattr(obj, name)
                    else:
                        getattr(obj, name)(*args)
                except SystemError as e:
                    c.true("%s.%s(%r...)" % (owner, name, repr(value)[:20]), False, "SystemError: %s" % e)
                except Exception:
                    pass


def other_types(c):
    """The same sweep over one object of every other type a script can make or get."""
    picture = os.path.join(os.environ["TEST_ROOT"], "swept.tga")
    harness.write_tga(picture, 4, 4, lambda x, y: (x * 60, y * 60, 0, 255))
    made = [qorv.Image(picture), qorv.Texture(picture), qorv.LightObject(), qorv.CameraObject(), qorv.FogObject(), qorv.PyTurntableObject(),
            qorv.ShadowCatcherObject(), qorv.ExternalObject(), qorv.BackdropObject(), qorv.SkyBoxObject(),
            qorv.RenderOptions(), qorv.BakerObject(), qorv.Material(), qorv.getPreferences(),
            qorv.getCamera(), qorv.getTimeline(), qorv.Mesh([0, 1, 2], [0, 0, 0, 1, 0, 0, 0, 1, 0])]
    for obj in made:
        c.true("made " + type(obj).__name__, obj is not None, obj)
        if obj is not None:
            poke(c, obj, type(obj).__name__)


def sweep(c, tp, layers):
    poke(c, tp, "TextureProjectObject")
    tp.addOutputMap("swept", type="RGB", format="PNG", bitrate=8, rgb="Albedo")
    poke(c, tp.getOutputMap(tp.getOutputMapCount() - 1), "TextureProjectOutputMap")
    for layer in layers:
        poke(c, layer, type(layer).__name__)
        poke(c, layer.maps, "TextureProjectLayerMaps")
    c.eq("still answering", tp.findLayerByName(layers[0].name).name, layers[0].name)


def main(c):
    names(c)
    tp = qorv.TextureProjectObject()
    tp.projectWidth = 16
    tp.projectHeight = 16
    tp.addDefaultProjectMaps()
    tp.outputPath = os.path.join(os.environ["TEST_ROOT"], "surface-export")
    layers, kinds = every_layer_kind(c, tp)
    docstrings(c, [getattr(qorv, n) for n in TYPES] + kinds)
    sweep(c, tp, layers)
    other_types(c)
    c.true("members poked", POKED[0] > 20000, POKED[0])


harness.run(main)
