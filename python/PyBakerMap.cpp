// qorv.BakerMap and its subtypes: one output map of a bake project, by the map's name
// and the project's wrapper; every access finds the map again, so a map object never
// points into a project that is gone.
#include "python/PyUtils.h"

#include "bake/BakerSceneObjects.h"
#include "bake/engine/BakerPassAO.h"
#include "bake/engine/BakerPassBentNormal.h"
#include "bake/engine/BakerPassNormal.h"
#include "bake/engine/BakerPassSurface.h"
#include "bake/engine/BakerPassUVIsland.h"
#include "bake/engine/BakerPassWireframe.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace qorv {

namespace {

// Holds the key to a map, never the pass itself. PyObject_HEAD has to stay the first member,
// because the accessors below cast between PyObject* and this struct.
struct PyBakerMapObject {
    PyObject_HEAD
    std::string name;
    // The reference keeps the Python wrapper alive, not the scene object behind it. A script can
    // therefore hold a map whose project has been deleted, and bakerMapPass deals with that on the
    // next access.
    PyObject* project = nullptr;  // the project's qorv.BakerObject, owned
};

constexpr const char* kBakerMapNotConstructible =
    "This class cannot be constructed, it can only be created by qorv.BakerObject.getMap(name).";
// The position in this array is the value stored in BakerPassPosition::normalization, so 0 is
// "Bounding Box" and 2 is "Disabled". Reordering the names would change what the stored values
// mean to scripts.
constexpr const char* kBakerPositionModes[] = {"Bounding Box", "Bounding Sphere", "Disabled"};

// The map's pass, or null with the error raised.
BakerPass* bakerMapPass(PyObject* self) {
    auto* map = reinterpret_cast<PyBakerMapObject*>(self);
    // The wrapper is resolved afresh each time, and the type is checked against kType, which is
    // what makes the static_cast valid. When this gives null the error is already set, so nothing
    // more is raised here.
    auto* project =
        static_cast<BakerSceneObject*>(PyUtils::getSceneObjectOfType(map->project, BakerSceneObject::kType));
    if (!project)
        return nullptr;
    // The lookup is by name, so a map that has left the project since the object was made is
    // noticed here and becomes a ReferenceError. The returned pointer is for the current call only
    // and must not be stored.
    BakerPass* pass = project->findMap(map->name);
    if (!pass)
        PyUtils::raise(PyExc_ReferenceError, "The map is no longer part of its bake project");
    return pass;
}

// Narrows the pass to the class that holds a setting. Pass may be an intermediate base: rayCount
// on a bent normal map asks for BakerPassHemisphere. A null from bakerMapPass goes straight
// through, so its own error isn't replaced by the TypeError.
template <class Pass>
Pass* bakerMapPassAs(PyObject* self) {
    BakerPass* pass = bakerMapPass(self);
    if (!pass)
        return nullptr;
    auto* typed = dynamic_cast<Pass*>(pass);
    if (!typed)
        PyUtils::raise(PyExc_TypeError, "The map's pass has no such setting");
    return typed;
}

void bakerMapDealloc(PyObject* self) {
    // The reference taken in makePyBakerMap is dropped while the struct still exists;
    // objectDealloc then disposes of the object, after which the field can't be touched. Py_CLEAR
    // also accepts a null project.
    Py_CLEAR(reinterpret_cast<PyBakerMapObject*>(self)->project);
    PyUtils::objectDealloc<PyBakerMapObject>(self);
}

// Stops construction from Python for the base type and the subtypes, which all get this tp_new.
// makePyBakerMap isn't affected, since it calls tp_alloc directly.
PyObject* bakerMapNew(PyTypeObject*, PyObject*, PyObject*) {
    return PyUtils::raise(PyExc_Exception, kBakerMapNotConstructible);
}

// ---- members of every map ----

PyObject* getEnabled(PyObject* self, void*) {
    // Two separate flags of the pass are read as one: the result is True only when the map is both
    // listed and ticked. A map that is listed but not ticked reads as False.
    BakerPass* pass = bakerMapPass(self);
    return pass ? PyUtils::toPyObject(BakerSceneObject::listed(*pass) && BakerSceneObject::ticked(*pass)) : nullptr;
}

int setEnabled(PyObject* self, PyObject* value, void*) {
    BakerPass* pass = bakerMapPass(self);
    bool on = false;
    if (!pass || !PyUtils::fromPyObject(value, &on))
        return -1;
    // Both flags are written together, so reading the attribute back gives the value just set.
    // Turning a map off this way therefore also takes it off the list.
    BakerSceneObject::setListed(*pass, on);
    BakerSceneObject::setTicked(*pass, on);
    return 0;
}

PyObject* getSuffix(PyObject* self, void*) {
    BakerPass* pass = bakerMapPass(self);
    return pass ? PyUtils::toPyObject(pass->map.suffix) : nullptr;
}

int setSuffix(PyObject* self, PyObject* value, void*) {
    BakerPass* pass = bakerMapPass(self);
    std::string suffix;
    // The pass is tested first, so a stale map reports its own error and the value isn't
    // converted. The setters here share this shape: -1 with an error raised, or 0 after the write.
    if (!pass || !PyUtils::fromPyObject(value, &suffix))
        return -1;
    pass->map.suffix = suffix;
    return 0;
}

PyObject* resetSuffix(PyObject* self, PyObject*) {
    BakerPass* pass = bakerMapPass(self);
    if (!pass)
        return nullptr;
    // defaultSuffix is only read, and setSuffix leaves it alone, so the reset works after any
    // number of changes.
    pass->map.suffix = pass->map.defaultSuffix;
    Py_RETURN_NONE;
}

// ---- pass settings: a field of the pass class, seen through a Python value type ----

// `member` may belong to a base of `Pass` (the ray settings live in the pass families):
// the map must be a `Pass`, and the field is reached through it.
template <class Pass, typename Field, auto member>
constexpr bool kBakerPassFieldIs = std::is_same_v<std::remove_cvref_t<decltype(std::declval<Pass&>().*member)>, Field>;

// One getter for plain fields. Field is the type in the C++ class and Value the type a script
// sees: with Field uint8_t and Value bool, a stored 1 is cast to true and comes back as True
// instead of the number 1. The static_assert stops the build if the field's type changes and the
// table entry doesn't.
template <class Pass, typename Field, auto member, typename Value>
PyObject* getPassValue(PyObject* self, void*) {
    static_assert(kBakerPassFieldIs<Pass, Field, member>, "the member is a field of this type of the pass");
    Pass* pass = bakerMapPassAs<Pass>(self);
    return pass ? PyUtils::toPyObject((Value)(pass->*member)) : nullptr;
}

// The reverse of getPassValue: the Python value is converted to Value, then cast to Field, so True
// becomes 1 in a uint8_t. The field is written only after the conversion has succeeded, and the
// number is stored without being clamped.
template <class Pass, typename Field, auto member, typename Value>
int setPassValue(PyObject* self, PyObject* value, void*) {
    static_assert(kBakerPassFieldIs<Pass, Field, member>, "the member is a field of this type of the pass");
    Pass* pass = bakerMapPassAs<Pass>(self);
    Value v{};
    if (!pass || !PyUtils::fromPyObject(value, &v))
        return -1;
    pass->*member = (Field)v;
    return 0;
}

// Works on BakerPass itself and needs no narrowing, so the same entry can be put in the table of
// any map type. Any nonzero value reads as True, while setDither writes just 0 or 1.
PyObject* getDither(PyObject* self, void*) {
    BakerPass* pass = bakerMapPass(self);
    return pass ? PyUtils::toPyObject(pass->dither != 0) : nullptr;
}

int setDither(PyObject* self, PyObject* value, void*) {
    BakerPass* pass = bakerMapPass(self);
    bool on = false;
    if (!pass || !PyUtils::fromPyObject(value, &on))
        return -1;
    pass->dither = on ? 1 : 0;
    return 0;
}

PyObject* getNormalization(PyObject* self, void*) {
    auto* pass = bakerMapPassAs<BakerPassPosition>(self);
    // Guards the array index: a stored value above 2 is shown as entry 1, "Bounding Sphere". The
    // field itself isn't changed by reading it.
    return pass ? PyUtils::toPyObject(kBakerPositionModes[pass->normalization <= 2 ? pass->normalization : 1]) : nullptr;
}

int setNormalization(PyObject* self, PyObject* value, void*) {
    auto* pass = bakerMapPassAs<BakerPassPosition>(self);
    std::string text;
    if (!pass || !PyUtils::fromPyObject(value, &text))
        return -1;
    // The comparison is exact, including case, and the matching index is what gets stored:
    // "Disabled" stores 2. Text that matches none of the names leaves the setting as it was.
    for (uint32_t i = 0; i < 3; ++i)
        if (text == kBakerPositionModes[i])
            pass->normalization = i;
    return 0;
}

PyObject* getWireColor(PyObject* self, void*) {
    auto* pass = bakerMapPassAs<BakerPassWireframe>(self);
    // The pass keeps three components, so the fourth of the vec4 is filled with 0 and carries no
    // information.
    return pass ? PyUtils::toPyObject(vec4(pass->lineColor[0], pass->lineColor[1], pass->lineColor[2], 0.0f)) : nullptr;
}

int setWireColor(PyObject* self, PyObject* value, void*) {
    auto* pass = bakerMapPassAs<BakerPassWireframe>(self);
    vec4 color;
    // Conversion is finished before the first component is written, so a bad value can't leave the
    // colour half changed. The fourth component, color.w, is ignored.
    if (!pass || !PyUtils::fromPyObject(value, &color))
        return -1;
    pass->lineColor[0] = color.x, pass->lineColor[1] = color.y, pass->lineColor[2] = color.z;
    return 0;
}

// Builds one table row from a pass class and a field. The field is passed to the accessors as a
// template argument, which is why the closure pointer at the end can stay null.
#define QORV_BAKER_PASS(name, Pass, Field, member, Value, doc) \
    {name, &getPassValue<Pass, Field, &Pass::member, Value>, &setPassValue<Pass, Field, &Pass::member, Value>, doc, nullptr}
#define QORV_BAKER_DITHER {"dither", &getDither, &setDither, "dither: bool\n\nDither 8-bit output.", nullptr}
// The row with a null name is how Python finds the end of a getset table, so it must remain the
// last one in each.
#define QORV_BAKER_END {nullptr, nullptr, nullptr, nullptr, nullptr}

// These attributes reach the subtypes through tp_base, so the tables below list just what a
// subtype adds.
PyGetSetDef sBakerMapGetSet[] = {
    {"enabled", &getEnabled, &setEnabled, "enabled: bool\n\nWhether the map is listed and ticked for baking.", nullptr},
    {"suffix", &getSuffix, &setSuffix, "suffix: str\n\nThe map's file-name suffix.", nullptr},
    QORV_BAKER_END,
};

PyMethodDef sBakerMapMethods[] = {
    {"resetSuffix", &resetSuffix, METH_NOARGS, "resetSuffix()\n\nRestores the map's default file-name suffix."},
    {nullptr, nullptr, 0, nullptr},
};

// The flips are uint8_t in this pass but are offered as bool, hence the differing Field and Value
// types.
PyGetSetDef sNormalGetSet[] = {
    QORV_BAKER_PASS("flipX", BakerPassNormal, uint8_t, flipX, bool, "flipX: bool\n\nFlip X."),
    QORV_BAKER_PASS("flipY", BakerPassNormal, uint8_t, flipY, bool, "flipY: bool\n\nFlip Y."),
    QORV_BAKER_PASS("flipZ", BakerPassNormal, uint8_t, flipZ, bool, "flipZ: bool\n\nFlip Z."),
    QORV_BAKER_DITHER,
    QORV_BAKER_END,
};

PyGetSetDef sHeightGetSet[] = {
    QORV_BAKER_DITHER,
    QORV_BAKER_PASS("innerDistance", BakerPassHeight, float, innerDistance, float,
                    "innerDistance: float\n\nDistance that maps to black, in world units."),
    QORV_BAKER_PASS("outerDistance", BakerPassHeight, float, outerDistance, float,
                    "outerDistance: float\n\nDistance that maps to white, in world units."),
    QORV_BAKER_END,
};

PyGetSetDef sPositionGetSet[] = {
    {"normalization", &getNormalization, &setNormalization,
     "normalization: str\n\n\"Bounding Box\", \"Bounding Sphere\" or \"Disabled\".", nullptr},
    QORV_BAKER_END,
};

PyGetSetDef sCurvatureGetSet[] = {
    QORV_BAKER_PASS("strength", BakerPassCurvature, float, strength, float, "strength: float\n\nStrength."),
    QORV_BAKER_DITHER,
    QORV_BAKER_END,
};

PyGetSetDef sThicknessGetSet[] = {
    QORV_BAKER_PASS("rayCount", BakerPassHemisphere, int32_t, rayCount, int32_t, "rayCount: int\n\nRays a texel."),
    QORV_BAKER_DITHER,
    QORV_BAKER_END,
};

// The settings come from several classes: the ray settings from BakerPassHemisphere, ignoreGroups
// from BakerPassMultiIntersect and the flips from BakerPassBentNormal. Each access casts to the
// class named in its row. The flips are real bools here, unlike those of BakerPassNormal.
PyGetSetDef sBentNormalGetSet[] = {
    QORV_BAKER_PASS("rayCount", BakerPassHemisphere, int32_t, rayCount, int32_t, "rayCount: int\n\nRays a texel."),
    QORV_BAKER_DITHER,
    QORV_BAKER_PASS("flipX", BakerPassBentNormal, bool, flipX, bool, "flipX: bool\n\nFlip X."),
    QORV_BAKER_PASS("flipY", BakerPassBentNormal, bool, flipY, bool, "flipY: bool\n\nFlip Y."),
    QORV_BAKER_PASS("flipZ", BakerPassBentNormal, bool, flipZ, bool, "flipZ: bool\n\nFlip Z."),
    QORV_BAKER_PASS("searchDistance", BakerPassHemisphere, float, searchDistance, float,
                    "searchDistance: float\n\nHow far rays look; 0 means unlimited."),
    QORV_BAKER_PASS("ignoreGroups", BakerPassMultiIntersect, bool, ignoreGroups, bool,
                    "ignoreGroups: bool\n\nRays meet the high meshes of every group."),
    QORV_BAKER_END,
};

// Two attributes have similar names: "floor" is the amount, kept in floorStrength, and
// "floorOcclusion" is the switch.
PyGetSetDef sAOGetSet[] = {
    QORV_BAKER_PASS("rayCount", BakerPassAO, int32_t, rayCount, int32_t, "rayCount: int\n\nRays a texel."),
    QORV_BAKER_DITHER,
    QORV_BAKER_PASS("floor", BakerPassAO, float, floorStrength, float, "floor: float\n\nFloor occlusion amount."),
    QORV_BAKER_PASS("floorOcclusion", BakerPassAO, bool, floorOcclusion, bool,
                    "floorOcclusion: float\n\nWhether an artificial floor plane occludes (a bool)."),
    QORV_BAKER_PASS("ignoreGroups", BakerPassAO, bool, ignoreGroups, bool,
                    "ignoreGroups: bool\n\nRays meet the high meshes of every group."),
    QORV_BAKER_PASS("twoSided", BakerPassAO, bool, twoSided, bool, "twoSided: bool\n\nRays also meet back faces."),
    QORV_BAKER_PASS("cosineWeight", BakerPassAO, float, cosineWeight, float,
                    "cosineWeight: float\n\nCosine weight, -1 to 1."),
    QORV_BAKER_PASS("searchDistance", BakerPassAO, float, searchDistance, float,
                    "searchDistance: float\n\nHow far rays look; 0 means unlimited."),
    QORV_BAKER_END,
};

PyGetSetDef sUVIslandGetSet[] = {
    QORV_BAKER_PASS("enableSVGUVIsland", BakerPassUVIsland, bool, writeSVG, bool,
                    "enableSVGUVIsland: bool\n\nAlso writes the islands as an SVG file."),
    QORV_BAKER_END,
};

// The colour has its own accessors because lineColor is reached by index, component by component,
// which the generic getter and setter can't do.
PyGetSetDef sWireframeGetSet[] = {
    {"wireframeColor", &getWireColor, &setWireColor, "wireframeColor: List[float]\n\nLine colour: red, green, blue.",
     nullptr},
    QORV_BAKER_PASS("lineThickness", BakerPassWireframe, float, lineThickness, float,
                    "lineThickness: float\n\nLine width in texels."),
    QORV_BAKER_PASS("vertexRadius", BakerPassWireframe, float, vertexRadius, float,
                    "vertexRadius: float\n\nVertex dot radius."),
    QORV_BAKER_END,
};

#undef QORV_BAKER_PASS
#undef QORV_BAKER_DITHER
#undef QORV_BAKER_END

// Fills in a type object for the base (base is null) or a subtype. They all use the same struct,
// size, allocation and deallocation, so a subtype differs only in name, doc and attributes. The
// getset table is kept by pointer and must live as long as the type.
PyTypeObject makeBakerMapType(const char* name, const char* doc, PyGetSetDef* getset, PyTypeObject* base) {
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = name;
    type.tp_basicsize = sizeof(PyBakerMapObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type.tp_doc = doc;
    type.tp_base = base;
    type.tp_alloc = &PyUtils::objectAlloc<PyBakerMapObject>;
    type.tp_dealloc = &bakerMapDealloc;
    type.tp_new = &bakerMapNew;
    type.tp_getset = getset;
    // resetSuffix is installed on the base alone; subtypes inherit it.
    if (!base)
        type.tp_methods = sBakerMapMethods;
    return type;
}

}  // namespace

// The subtypes below take this object's address as their base, so it has to remain a single object
// with static storage.
PyTypeObject PyBakerMapType = makeBakerMapType("qorv.BakerMap", "Baker Map Settings", sBakerMapGetSet, nullptr);
PyTypeObject PyNormalBakerMapType =
    makeBakerMapType("qorv.NormalBakerMap", "Normal Baker Map Settings", sNormalGetSet, &PyBakerMapType);
PyTypeObject PyHeightBakerMapType =
    makeBakerMapType("qorv.HeightBakerMap", "Height Baker Map Settings", sHeightGetSet, &PyBakerMapType);
PyTypeObject PyPositionBakerMapType =
    makeBakerMapType("qorv.PositionBakerMap", "Position Baker Map Settings", sPositionGetSet, &PyBakerMapType);
PyTypeObject PyCurvatureBakerMapType =
    makeBakerMapType("qorv.CurvatureBakerMap", "Curvature Baker Map Settings", sCurvatureGetSet, &PyBakerMapType);
PyTypeObject PyThicknessBakerMapType =
    makeBakerMapType("qorv.ThicknessBakerMap", "Thickness Baker Map Settings", sThicknessGetSet, &PyBakerMapType);
PyTypeObject PyBentNormalBakerMapType = makeBakerMapType("qorv.BentNormalBakerMap", "Bent Normal Baker Map Settings",
                                                         sBentNormalGetSet, &PyBakerMapType);
PyTypeObject PyAOBakerMapType =
    makeBakerMapType("qorv.AOBakerMap", "Bent Normal Baker Map Settings", sAOGetSet, &PyBakerMapType);
PyTypeObject PyUVIslandBakerMapType =
    makeBakerMapType("qorv.UVIslandBakerMap", "UVIsland Baker Map Settings", sUVIslandGetSet, &PyBakerMapType);
// Has no attributes of its own, so the table is null and just the inherited ones are available.
PyTypeObject PyMetalnessBakerMapType =
    makeBakerMapType("qorv.MetalnessBakerMap", "Metalness Baker Map Settings", nullptr, &PyBakerMapType);
PyTypeObject PyWireframeBakerMapType =
    makeBakerMapType("qorv.WireframeBakerMap", "Wireframe Baker Map Settings", sWireframeGetSet, &PyBakerMapType);

// Returns a new reference, or null if allocation fails. It doesn't check that the project has a
// map of this name; getMap does so beforehand, and getAllMaps takes its names from the passes.
PyObject* makePyBakerMap(PyObject* project, const std::string& name) {
    // Picks the Python type by exact map name. Several names share a type: "Curvature",
    // "Convexity" and "Cavity" all give PyCurvatureBakerMapType. The table decides only which
    // attributes are visible; the class of the pass is still checked on access.
    static const struct {
        const char* name;
        PyTypeObject* type;
    } kinds[] = {
        {"Normals", &PyNormalBakerMapType},          {"Normals (Object)", &PyNormalBakerMapType},
        {"Height", &PyHeightBakerMapType},           {"Position", &PyPositionBakerMapType},
        {"Curvature", &PyCurvatureBakerMapType},     {"Convexity", &PyCurvatureBakerMapType},
        {"Cavity", &PyCurvatureBakerMapType},        {"Thickness", &PyThicknessBakerMapType},
        {"Bent Normals", &PyBentNormalBakerMapType}, {"Bent Normals (Object)", &PyBentNormalBakerMapType},
        {"Ambient Occlusion", &PyAOBakerMapType},    {"Ambient Occlusion (2)", &PyAOBakerMapType},
        {"UV Island", &PyUVIslandBakerMapType},      {"Metalness", &PyMetalnessBakerMapType},
        {"Wireframe", &PyWireframeBakerMapType},
    };
    // A name missing from the table keeps the base type, so such a map still offers enabled,
    // suffix and resetSuffix.
    PyTypeObject* type = &PyBakerMapType;
    for (const auto& kind : kinds)
        if (name == kind.name)
            type = kind.type;
    PyObject* object = type->tp_alloc(type, 0);
    if (!object)
        return nullptr;
    auto* map = reinterpret_cast<PyBakerMapObject*>(object);
    map->name = name;
    // The caller keeps its own reference to the wrapper; this one belongs to the map and is
    // released in bakerMapDealloc.
    Py_INCREF(project);
    map->project = project;
    return object;
}

}  // namespace qorv
