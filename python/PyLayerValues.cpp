// The value objects of texture project layers (qorv.GradientData, LevelData, Spline,
// Projector, MaterialSurfaceMap) and a layer's per-map dictionaries
// (qorv.TextureProjectLayerMaps).
//
// A value object keeps its layer object and names its value by property, map and
// editor, never by address: undo, clearContent or removal replace or free the effect,
// so every access finds the layer's current effect again. No effect left raises the
// lost-reference error; an effect of another kind reads None and ignores writes.
#include "python/PyTextureProject.h"

#include "core/Matrix.h"
#include "effects/Effect.h"
#include "effects/EffectCurves.h"
#include "effects/EffectDecal.h"
#include "effects/EffectFill.h"
#include "effects/EffectLevels.h"
#include "effects/GradientMap.h"
#include "geometry/Spline.h"
#include "gui/GradientData.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "python/PyMaterial.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/MaterialSurface.h"
#include "texproject/Projector.h"

#include <structmember.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <typeinfo>

namespace qorv {

namespace {

using ValuesLevelTable = decltype(EffectLevels::levels);
using ValuesSplineTable = decltype(EffectCurves::curves);
using ValuesVec4Table = std::array<vec4, Effect::kEffectChannels>;
// Number of maps a per-map table holds. It also sizes PyLayerMaps::slots and bounds the loop in
// configureMaps, so a map number below it is a valid index in all three places.
constexpr int32_t kValuesMapCount = int32_t(Effect::kEffectChannels);
// The position in this array is the editor number stored in PyLayerValue::editor. Reordering the
// names would make a script's "R" entry edit another curve or level, and the loop in configureMaps
// counts to 5 to match the length.
const char* const kValuesEditorSuffixes[] = {"RGB", "R", "G", "B", "A"};

// The one layout shared by the gradient, level, spline, projector and surface objects. What
// differs between them is the Python type and the table type that valuesTable is asked for.
struct PyLayerValue {
    PyObject_HEAD
    PyObject* layerObject = nullptr;  // counted
    // Name that findEffectVar looks up on each access, kept in the effect's own spelling and not
    // in the camelCase form used for dictionary keys.
    std::string property;
    // Index into the per-map tables, from 0 to kValuesMapCount - 1. It stays 0 for a projector,
    // whose lookup does not use it.
    int32_t map = 0;
    // Index into kValuesEditorSuffixes, 0 to 4, for levels and splines. The other kinds are
    // created with 0 and do not read it.
    int32_t editor = 0;
};

// Holds plain pointers only, so unlike PyLayerValue it has no C++ member that needs a constructor
// or destructor run.
struct PyLayerMaps {
    PyObject_HEAD
    PyObject* layerObject;  // counted
    // Indexed by map number. A slot stays null until mapsPut stores a first entry for that map, so
    // a map without settings costs no dictionary.
    PyObject* slots[kValuesMapCount];  // counted, null reads as None
};

// ---- Finding the value ----

// The layer's current effect, or null with RuntimeError(lostText) raised.
Effect* valuesEffect(PyObject* layerObject, const char* lostText)
{
    // layerObject is null once valuesClear has run for the garbage collector, so that case ends in
    // the lost-reference error as well instead of a null dereference.
    Layer* layer = layerObject ? pytexproject::heldLayer(layerObject) : nullptr;
    // A dynamic_cast of a null pointer gives null, so an empty effect and an effect that is not an
    // Effect both take the error path below.
    auto* effect = layer ? dynamic_cast<Effect*>(layer->effect.get()) : nullptr;
    if (!effect)
        PyUtils::raise(PyExc_RuntimeError, lostText);
    // The pointer is valid only while the layer keeps this effect. Callers use it within the same
    // call and must not store it.
    return effect;
}

// The value a value object names in the current effect: null with `failed` for no
// effect (error raised), null alone for an effect of another kind.
template <typename Table>
Table* valuesTable(PyObject* self, const char* lostText, bool& failed)
{
    // self must be one of the PyLayerValue types. A layer object goes to valuesEffect directly, as
    // surfaceMaterialGet does.
    auto* value = reinterpret_cast<PyLayerValue*>(self);
    Effect* effect = valuesEffect(value->layerObject, lostText);
    // Written on each call, before any return, so a caller can tell a null that has an exception
    // pending from a null that just means there is nothing to edit.
    failed = !effect;
    if (!effect)
        return nullptr;
    Effect::PyGetSetVars::Var var;
    // The member pointer carries no type of its own, so this exact typeid match is what makes the
    // cast below valid. After a levels effect is replaced by a curves effect, a LevelData object
    // whose name is not found, or is found with the spline table's type, stops here with null and
    // no error.
    if (!pytexproject::findEffectVar(effect, value->property, var) || !var.member || *var.type != typeid(Table))
        return nullptr;
    return static_cast<Table*>(var.member);
}

// These texts are separate for each kind because valuesTable raises the one it is handed, so the
// script learns which of its objects went stale.
const char* const kGradientLost = "Lost reference to this Gradient Data.";
const char* const kLevelLost = "Lost reference to this Level Data.";
const char* const kSplineLost = "Lost reference to this Spline.";
const char* const kProjectorLost = "Lost reference to this projector.";
const char* const kSurfaceLost = "Lost reference to this Material Surface Map.";

// Picks one map's gradient out of the effect's GradientMap. The index is not checked here: it was
// set by configureMaps, which counts below kValuesMapCount.
GradientData* valuesGradient(PyObject* self, bool& failed)
{
    GradientMap* table = valuesTable<GradientMap>(self, kGradientLost, failed);
    return table ? &table->gradients[size_t(reinterpret_cast<PyLayerValue*>(self)->map)] : nullptr;
}

// Levels are stored as a table of maps, each with its editors. An object created for map 2 and
// editor 1 reaches levels[2][1], the "R" level of that map.
EffectLevels::LevelData* valuesLevel(PyObject* self, bool& failed)
{
    auto* value = reinterpret_cast<PyLayerValue*>(self);
    ValuesLevelTable* table = valuesTable<ValuesLevelTable>(self, kLevelLost, failed);
    return table ? &(*table)[size_t(value->map)][size_t(value->editor)] : nullptr;
}

// Same two-step index as valuesLevel, into the curves table: map first, then editor. The pointer
// leads into the effect itself, so writes through it change the layer at once.
Spline* valuesSpline(PyObject* self, bool& failed)
{
    auto* value = reinterpret_cast<PyLayerValue*>(self);
    ValuesSplineTable* table = valuesTable<ValuesSplineTable>(self, kSplineLost, failed);
    return table ? &(*table)[size_t(value->map)][size_t(value->editor)] : nullptr;
}

// An effect has a single projector for the property, so the table is the value itself and neither
// map nor editor takes part.
Projector* valuesProjector(PyObject* self, bool& failed)
{
    return valuesTable<Projector>(self, kProjectorLost, failed);
}

// Returns the whole surface, which holds the channels of all maps. surfaceChannel narrows it to
// the map of the object.
MaterialSurface* valuesSurface(PyObject* self, bool& failed)
{
    return valuesTable<MaterialSurface>(self, kSurfaceLost, failed);
}

// ---- Object life ----

int valuesTraverse(PyObject* self, visitproc visit, void* arg)
{
    // Reports the counted layer reference to the cycle collector. Without it, a cycle running
    // through the layer object could not be found and freed. Py_VISIT relies on the parameters
    // being called visit and arg.
    Py_VISIT(reinterpret_cast<PyLayerValue*>(self)->layerObject);
    return 0;
}

int valuesClear(PyObject* self)
{
    // Py_CLEAR nulls the field before dropping the reference, so code run by that release sees a
    // null layer and a second clear does nothing.
    Py_CLEAR(reinterpret_cast<PyLayerValue*>(self)->layerObject);
    return 0;
}

void valuesDealloc(PyObject* self)
{
    // Untracking comes first so that a collection started while the fields are released cannot
    // visit a half-destroyed object.
    PyObject_GC_UnTrack(self);
    valuesClear(self);
    // The object contains a std::string, whose destructor must run before the memory goes. This
    // typed helper is the counterpart of the objectAlloc set as tp_alloc.
    PyUtils::objectDealloc<PyLayerValue>(self);
}

// Sole creator of value objects, called by configureMaps and newProjector. It takes its own
// reference to layerObject, which must not be null, and returns a new reference or null with the
// allocation error set.
PyObject* valuesNew(PyTypeObject* type, PyObject* layerObject, const std::string& property, int32_t map,
                    int32_t editor)
{
    PyObject* self = type->tp_alloc(type, 0);
    if (!self)
        return nullptr;
    auto* value = reinterpret_cast<PyLayerValue*>(self);
    Py_INCREF(layerObject);
    value->layerObject = layerObject;
    value->property = property;
    value->map = map;
    value->editor = editor;
    return self;
}

// A tp_new function has no parameter for extra data, so the message is a template argument: each
// text gives its own function. It is passed by address because a string literal cannot be a
// template argument itself.
template <const char* const* Text>
PyObject* valuesRefuse(PyTypeObject*, PyObject*, PyObject*)
{
    return PyUtils::raise(PyExc_Exception, *Text);
}

const char* const kValuesByProperties =
    "This class cannot be constructed, it can only be created by qorv.TextureProjectLayer properties.";
const char* const kValuesBySpline =
    "This class cannot be constructed, it can only be created by qorv.Spline properties.";
const char* const kValuesByMaps =
    "This class cannot be constructed, it can only be created by qorv.TextureProjectLayer.map.";

// Builds the type by value for the namespace-scope objects further down. The method and getset
// tables are kept by pointer, so they must outlive the type; null is fine for a kind that has
// none.
PyTypeObject valuesMakeType(const char* name, const char* doc, newfunc refuse, PyMethodDef* methods,
                            PyGetSetDef* getset)
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = name;
    type.tp_basicsize = sizeof(PyLayerValue);
    // HAVE_GC goes together with tp_traverse, tp_clear and the untrack in valuesDealloc; dropping
    // one of them without the others breaks collection.
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC;
    type.tp_doc = doc;
    type.tp_alloc = &PyUtils::objectAlloc<PyLayerValue>;
    type.tp_dealloc = &valuesDealloc;
    type.tp_traverse = &valuesTraverse;
    type.tp_clear = &valuesClear;
    type.tp_repr = &PyUtils::repr;
    type.tp_new = refuse;
    type.tp_methods = methods;
    type.tp_getset = getset;
    return type;
}

// ---- Conversions ----

// A list or tuple of at least `count` numbers.
bool valuesFloats(PyObject* object, float* out, Py_ssize_t count)
{
    // Python calls a setter with a null value for "del object.attribute". It has to be caught
    // before the type checks below, which would dereference it.
    if (!object) {
        PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
        return false;
    }
    // Strings, iterators and other sequences are refused here, although PySequence_Fast could turn
    // many of them into a list.
    if (!PyList_Check(object) && !PyTuple_Check(object)) {
        PyErr_Format(PyExc_TypeError, "The attribute value must be a list of %zd floats", count);
        return false;
    }
    // For a list or tuple this returns the same object with one more reference, so each way out
    // below has to release it.
    PyObject* items = PySequence_Fast(object, "");
    if (!items)
        return false;
    // Extra items are ignored: with count 3, a list of five floats supplies its first three, while
    // a list of two is refused without converting any of them.
    const bool enough = PySequence_Fast_GET_SIZE(items) >= count;
    for (Py_ssize_t i = 0; enough && i < count; ++i)
        if (!PyUtils::fromPyObject(PySequence_Fast_GET_ITEM(items, i), &out[i])) {
            // A failed item leaves out partly filled. The setters pass a local buffer and return
            // on false, so the projector is not touched by half a vector.
            Py_DECREF(items);
            return false;
        }
    Py_DECREF(items);
    if (!enough)
        PyErr_Format(PyExc_TypeError, "The attribute value must be a list of %zd floats", count);
    return enough;
}

// Returns a new list, or null with the error set if the list cannot be created, in which case the
// loop does not run. PyList_SET_ITEM takes over the float's reference, so nothing is released
// here.
PyObject* valuesList(const float* values, Py_ssize_t count)
{
    PyObject* list = PyList_New(count);
    for (Py_ssize_t i = 0; list && i < count; ++i)
        PyList_SET_ITEM(list, i, PyFloat_FromDouble(double(values[i])));
    return list;
}

// A text attribute given a name it does not take: the value stays as it was and the
// script is told which names it takes (0, or -1 when warnings are errors).
int valuesWarnIgnored(const char* attribute, const std::string& text, const std::string& accepted)
{
    const std::string message = std::string(attribute) + ": '" + text + "' is not one of " + accepted +
                                "; nothing was changed.";
    // With warnings turned into errors PyErr_WarnEx returns a negative number and leaves an
    // exception set, so -1 must reach Python as the setter's result. Otherwise 0 lets the script
    // continue.
    return PyErr_WarnEx(PyExc_Warning, message.c_str(), 1) < 0 ? -1 : 0;
}

// Limits a script's number to 0 to 1, so 1.5 becomes 1 and -0.25 becomes 0. Used for gradient
// positions and weights and for handles added to a spline.
float valuesUnit(float value) { return std::clamp(value, 0.0f, 1.0f); }

// An index argument inside [0, count).
bool valuesInRange(long long index, size_t count) { return index >= 0 && static_cast<unsigned long long>(index) < count; }

// ---- qorv.GradientData ----

PyObject* gradientAddColor(PyObject* self, PyObject* args)
{
    PyObject* colorObject = nullptr;
    float position = 0.0f;
    float weight = 0.0f;
    // The arguments are parsed before the gradient is looked up. Reading a float can run a
    // script's __float__, which could replace the effect and leave an earlier pointer dangling.
    if (!PyArg_ParseTuple(args, "Off", &colorObject, &position, &weight))
        return nullptr;
    vec4 color{0.0f, 0.0f, 0.0f, 0.0f};
    if (!PyUtils::fromPyObject(colorObject, &color))
        return nullptr;
    bool failed = false;
    GradientData* gradient = valuesGradient(self, failed);
    if (failed)
        return nullptr;
    // For an effect of another kind the call still checks its arguments, then returns None with
    // nothing added.
    if (gradient)
        gradient->addColor(valuesUnit(position), valuesUnit(weight), color, false);
    Py_RETURN_NONE;
}

PyObject* gradientSetColor(PyObject* self, PyObject* args)
{
    long long index = 0;
    PyObject* colorObject = nullptr;
    float weight = 0.0f;
    if (!PyArg_ParseTuple(args, "LOf", &index, &colorObject, &weight))
        return nullptr;
    vec4 color{0.0f, 0.0f, 0.0f, 0.0f};
    if (!PyUtils::fromPyObject(colorObject, &color))
        return nullptr;
    bool failed = false;
    GradientData* gradient = valuesGradient(self, failed);
    if (failed)
        return nullptr;
    // An index outside the gradient is ignored without an error. With three colours, 0 to 2 are
    // taken; 3 and -1 are not, as negative numbers do not count from the end.
    if (gradient && valuesInRange(index, gradient->numColors())) {
        GradientData::GradientColor* entry = gradient->getColor(unsigned(index));
        entry->color[0] = color.x;
        entry->color[1] = color.y;
        entry->color[2] = color.z;
        // The fourth component is stored as 0 whatever the script passed, and getColor returns
        // just the first three.
        entry->color[3] = 0.0f;
        // Only the weight is changed here; the colour keeps the position it was added with.
        entry->weightPosition = valuesUnit(weight);
    }
    Py_RETURN_NONE;
}

PyObject* gradientGetColor(PyObject* self, PyObject* args)
{
    long long index = 0;
    if (!PyArg_ParseTuple(args, "L", &index))
        return nullptr;
    bool failed = false;
    GradientData* gradient = valuesGradient(self, failed);
    if (failed)
        return nullptr;
    // Both an effect of another kind and an index out of range give None, so a script has to test
    // the result before unpacking the pair.
    if (!gradient || !valuesInRange(index, gradient->numColors()))
        Py_RETURN_NONE;
    const GradientData::GradientColor* entry = gradient->getColor(unsigned(index));
    PyObject* color = valuesList(entry->color, 3);
    if (!color)
        return nullptr;
    // "N" hands the list's reference to the tuple, so color needs no release here. The result has
    // the form ([r, g, b], weight).
    return Py_BuildValue("(Nf)", color, double(entry->weightPosition));
}

PyObject* gradientGetColorCount(PyObject* self, PyObject*)
{
    bool failed = false;
    GradientData* gradient = valuesGradient(self, failed);
    if (failed)
        return nullptr;
    // With an effect of another kind the count is 0, so a script that loops over the count simply
    // does nothing.
    return PyLong_FromUnsignedLong(gradient ? gradient->numColors() : 0u);
}

PyObject* gradientReset(PyObject* self, PyObject*)
{
    bool failed = false;
    GradientData* gradient = valuesGradient(self, failed);
    if (failed)
        return nullptr;
    if (gradient)
        gradient->resetDefaultColors();
    Py_RETURN_NONE;
}

PyMethodDef sGradientMethods[] = {
    {"addColor", &gradientAddColor, METH_VARARGS,
     "addColor(color: List[float], position: float, weight: float)\n\nAdds a colour; position and weight are "
     "clamped to 0 to 1."},
    {"setColor", &gradientSetColor, METH_VARARGS,
     "setColor(index: int, color: List[float], weight: float)\n\nChanges an existing colour."},
    {"getColor", &gradientGetColor, METH_VARARGS,
     "getColor(index: int) -> Tuple[List[float], float]\n\nThe colour and weight, or None."},
    {"getColorCount", &gradientGetColorCount, METH_NOARGS, "getColorCount() -> int\n\nThe number of colours."},
    {"reset", &gradientReset, METH_NOARGS, "reset()\n\nBlack to white."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- qorv.LevelData ----

PyObject* levelSet(PyObject* self, PyObject* args)
{
    const char* color = nullptr;
    float values[5] = {};
    if (!PyArg_ParseTuple(args, "sfffff", &color, &values[0], &values[1], &values[2], &values[3], &values[4]))
        return nullptr;
    bool failed = false;
    EffectLevels::LevelData* level = valuesLevel(self, failed);
    if (failed)
        return nullptr;
    if (level) {
        // The order black, gamma, white, output black, output white is the one getHandle returns,
        // so its five numbers can be passed back to setLevel unchanged. The two must be kept in
        // step.
        level->inputBlack = values[0];
        level->gamma = values[1];
        level->inputWhite = values[2];
        level->outputBlack = values[3];
        level->outputWhite = values[4];
    }
    Py_RETURN_NONE;
}

PyObject* levelGetHandle(PyObject* self, PyObject* args)
{
    const char* color = nullptr;
    if (!PyArg_ParseTuple(args, "s", &color))
        return nullptr;
    bool failed = false;
    EffectLevels::LevelData* level = valuesLevel(self, failed);
    if (failed)
        return nullptr;
    if (!level)
        Py_RETURN_NONE;
    // Copies the fields into an array in setLevel's order, because valuesList needs consecutive
    // floats and the struct's own layout should not decide what scripts see.
    const float values[5] = {level->inputBlack, level->gamma, level->inputWhite, level->outputBlack,
                             level->outputWhite};
    return valuesList(values, 5);
}

PyObject* levelReset(PyObject* self, PyObject*)
{
    bool failed = false;
    EffectLevels::LevelData* level = valuesLevel(self, failed);
    if (failed)
        return nullptr;
    // Assigning a fresh LevelData takes the defaults from the struct's own definition, so a change
    // of defaults there reaches this reset too.
    if (level)
        *level = EffectLevels::LevelData{};
    Py_RETURN_NONE;
}

PyMethodDef sLevelMethods[] = {
    {"setLevel", &levelSet, METH_VARARGS,
     "setLevel(color: str, black: float, gamma: float, white: float, outputBlack: float, outputWhite: float)\n\n"
     "Sets the level's points, unclamped."},
    {"getHandle", &levelGetHandle, METH_VARARGS,
     "getHandle(color: str) -> List[float]\n\nBlack, gamma, white, output black and output white."},
    {"reset", &levelReset, METH_NOARGS, "reset()\n\nThe identity level."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- qorv.Spline ----

PyObject* splineAddHandle(PyObject* self, PyObject* args)
{
    float x = 0.0f;
    float y = 0.0f;
    if (!PyArg_ParseTuple(args, "ff", &x, &y))
        return nullptr;
    bool failed = false;
    Spline* spline = valuesSpline(self, failed);
    if (failed)
        return nullptr;
    if (spline) {
        // The handle goes to the end of the list, so its index is the old handle count: added to a
        // spline of two, it is handle 2. Its derivative starts at 0 as a placeholder.
        spline->handles.push_back(Spline::Handle{valuesUnit(x), valuesUnit(y), 0.0f});
        // Each handle stores a second derivative that depends on the curve's points, so it has to
        // be worked out again after every change to the list; setHandle and reset do the same.
        spline->computeDerivatives();
    }
    Py_RETURN_NONE;
}

PyObject* splineSetHandle(PyObject* self, PyObject* args)
{
    long long index = 0;
    float x = 0.0f;
    float y = 0.0f;
    if (!PyArg_ParseTuple(args, "Lff", &index, &x, &y))
        return nullptr;
    bool failed = false;
    Spline* spline = valuesSpline(self, failed);
    if (failed)
        return nullptr;
    // The index is tested against the current list and not against an earlier count, since a reset
    // may have shrunk the spline to two handles in the meantime.
    if (spline && valuesInRange(index, spline->handles.size())) {
        spline->handles[size_t(index)].x = x;
        spline->handles[size_t(index)].y = y;
        spline->computeDerivatives();
    }
    Py_RETURN_NONE;
}

PyObject* splineGetHandle(PyObject* self, PyObject* args)
{
    long long index = 0;
    if (!PyArg_ParseTuple(args, "L", &index))
        return nullptr;
    bool failed = false;
    Spline* spline = valuesSpline(self, failed);
    if (failed)
        return nullptr;
    if (!spline || !valuesInRange(index, spline->handles.size()))
        Py_RETURN_NONE;
    const Spline::Handle& handle = spline->handles[size_t(index)];
    const float values[3] = {handle.x, handle.y, handle.secondDerivative};
    // The third number is calculated by computeDerivatives. It is for reading: setHandle takes x
    // and y and has the derivative recomputed.
    return valuesList(values, 3);
}

PyObject* splineGetHandleCount(PyObject* self, PyObject*)
{
    bool failed = false;
    Spline* spline = valuesSpline(self, failed);
    if (failed)
        return nullptr;
    return PyLong_FromSize_t(spline ? spline->handles.size() : 0u);
}

PyObject* splineReset(PyObject* self, PyObject*)
{
    bool failed = false;
    Spline* spline = valuesSpline(self, failed);
    if (failed)
        return nullptr;
    if (spline) {
        // Replaces the whole list, so handle numbers a script remembers from before the reset no
        // longer name the same points; 0 and 1 are the ones left.
        spline->handles = {Spline::Handle{0.0f, 0.0f, 0.0f}, Spline::Handle{1.0f, 1.0f, 0.0f}};
        spline->computeDerivatives();
    }
    Py_RETURN_NONE;
}

PyMethodDef sSplineMethods[] = {
    {"addHandle", &splineAddHandle, METH_VARARGS,
     "addHandle(x: float, y: float)\n\nAppends a handle; x and y are clamped to 0 to 1."},
    {"setHandle", &splineSetHandle, METH_VARARGS, "setHandle(index: int, x: float, y: float)\n\nMoves a handle."},
    {"getHandle", &splineGetHandle, METH_VARARGS,
     "getHandle(index: int) -> List[float]\n\nThe handle's x, y and second derivative, or None."},
    {"getHandleCount", &splineGetHandleCount, METH_NOARGS, "getHandleCount() -> int\n\nThe number of handles."},
    {"reset", &splineReset, METH_NOARGS, "reset()\n\nThe straight line from (0, 0) to (1, 1)."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- qorv.Projector ----

struct ProjectorModeName {
    Projector::Mode mode;
    const char* name;
    // False for a mode that scripts may read but not choose; the setter skips such a row both when
    // matching and when listing the accepted names.
    bool writable;
};

const ProjectorModeName kProjectorModes[] = {
    {Projector::UV, "uv", true},
    {Projector::TriPlanar, "triplanar", true},
    {Projector::Positional, "positional", true},
    {Projector::FitToBrush, "brush", true},
    {Projector::Planar, "planar", true},
    {Projector::FitToSpline, "spline", false},
    {Projector::TileStrip, "spline_tile_strip", false},
    {Projector::DecalPlanar, "decal_planar", true},
    {Projector::DecalSticker, "decal_sticker", true},
};

PyObject* projectorGetMethod(PyObject* self, void*)
{
    bool failed = false;
    Projector* projector = valuesProjector(self, failed);
    if (failed)
        return nullptr;
    // The starting name is what a script sees when no row matches: "uv" for a projector whose mode
    // is not in the table, and an empty string for an effect that has no projector.
    const char* name = projector ? "uv" : "";
    for (const ProjectorModeName& entry : kProjectorModes)
        if (projector && projector->mode == entry.mode)
            name = entry.name;
    return PyUnicode_FromString(name);
}

int projectorSetMethod(PyObject* self, PyObject* value, void*)
{
    std::string text;
    if (!PyUtils::fromPyObject(value, &text))
        return -1;
    // The lost-reference check comes before the name is examined, so a stale object raises its
    // error even if the name is wrong too.
    bool failed = false;
    Projector* projector = valuesProjector(self, failed);
    if (failed)
        return -1;
    for (const ProjectorModeName& entry : kProjectorModes)
        if (entry.writable && text == entry.name) {
            // A valid name counts as accepted even when the current effect has no projector: the
            // write is dropped and no warning is given.
            if (projector)
                projector->mode = entry.mode;
            return 0;
        }
    // The names are exact and lower case; "UV" or a read-only name ("spline") looks
    // right and would otherwise leave the projection as it was without a word.
    std::string accepted;
    // Builds the list from the table so that the warning cannot drift from what is accepted. The
    // separator is left out while the text is empty, giving 'uv', 'triplanar', 'positional' and so
    // on, without "spline".
    for (const ProjectorModeName& entry : kProjectorModes)
        if (entry.writable)
            accepted += std::string(accepted.empty() ? "" : ", ") + "'" + entry.name + "'";
    return valuesWarnIgnored("projectionMethod", text, accepted);
}

// A plain member of the projector; a stale object reads its zero value.
template <typename T, T Projector::*Member>
PyObject* projectorGet(PyObject* self, void*)
{
    bool failed = false;
    Projector* projector = valuesProjector(self, failed);
    if (failed)
        return nullptr;
    return PyUtils::toPyObject(projector ? projector->*Member : T{});
}

// Counterpart of projectorGet. The value is converted into a local first, so a wrong type leaves
// the projector as it was; numbers are stored without clamping.
template <typename T, T Projector::*Member>
int projectorSet(PyObject* self, PyObject* value, void*)
{
    T v{};
    if (!PyUtils::fromPyObject(value, &v))
        return -1;
    bool failed = false;
    Projector* projector = valuesProjector(self, failed);
    if (failed)
        return -1;
    if (projector)
        projector->*Member = v;
    return 0;
}

// The vectors as lists: two floats for the tiling, three for position, scale, rotation.
template <typename V, V Projector::*Member, int N>
PyObject* projectorGetVector(PyObject* self, void*)
{
    bool failed = false;
    Projector* projector = valuesProjector(self, failed);
    if (failed)
        return nullptr;
    // Room for three floats, so N must not exceed 3. Zero filling makes an effect without a
    // projector read as [0.0, 0.0] or [0.0, 0.0, 0.0].
    float values[3] = {};
    if (projector)
        for (int i = 0; i < N; ++i)
            values[i] = (projector->*Member)[i];
    return valuesList(values, N);
}

template <typename V, V Projector::*Member, int N>
int projectorSetVector(PyObject* self, PyObject* value, void*)
{
    float values[3] = {};
    // All N numbers are converted before the projector is looked up and written, so a bad third
    // value cannot leave position half changed.
    if (!valuesFloats(value, values, N))
        return -1;
    bool failed = false;
    Projector* projector = valuesProjector(self, failed);
    if (failed)
        return -1;
    if (projector)
        for (int i = 0; i < N; ++i)
            (projector->*Member)[i] = values[i];
    return 0;
}

PyObject* projectorGetTransform(PyObject* self, void*)
{
    bool failed = false;
    Projector* projector = valuesProjector(self, failed);
    if (failed)
        return nullptr;
    // The matrix is asked from the projector on each read and returned as a flat list of 16 floats
    // in its storage order. Without a projector a default-constructed matrix is returned.
    const matrix m = projector ? projector->getTransform() : matrix();
    return valuesList(m.m, 16);
}

int projectorSetTransform(PyObject* self, PyObject* value, void*)
{
    matrix m;
    // Fills the matrix's 16 floats in the same order the getter lists them, so a list that was
    // read can be written back. All of them are converted before setTransform is called.
    if (!valuesFloats(value, m.m, 16))
        return -1;
    bool failed = false;
    Projector* projector = valuesProjector(self, failed);
    if (failed)
        return -1;
    if (projector)
        projector->setTransform(m);
    return 0;
}

// The script names differ from the member names in places: tiling is uvScale, edgeFade is
// triplanarFade, normalWeight is triplanarFragNormal and position is translation. The vector
// length in the template arguments sets how many floats are read and written.
PyGetSetDef sProjectorGetSet[] = {
    {"projectionMethod", &projectorGetMethod, &projectorSetMethod, "projectionMethod: str", nullptr},
    {"tiling", &projectorGetVector<vec2, &Projector::uvScale, 2>, &projectorSetVector<vec2, &Projector::uvScale, 2>,
     "tiling: List[float]", nullptr},
    {"clamp", &projectorGet<bool, &Projector::clampPlanar>, &projectorSet<bool, &Projector::clampPlanar>,
     "clamp: bool", nullptr},
    {"uvRotation", &projectorGet<float, &Projector::uvRotation>, &projectorSet<float, &Projector::uvRotation>,
     "uvRotation: float", nullptr},
    {"edgeFade", &projectorGet<float, &Projector::triplanarFade>, &projectorSet<float, &Projector::triplanarFade>,
     "edgeFade: float", nullptr},
    {"normalWeight", &projectorGet<float, &Projector::triplanarFragNormal>,
     &projectorSet<float, &Projector::triplanarFragNormal>, "normalWeight: float", nullptr},
    {"position", &projectorGetVector<vec3, &Projector::translation, 3>,
     &projectorSetVector<vec3, &Projector::translation, 3>, "position: List[float]", nullptr},
    {"scale", &projectorGetVector<vec3, &Projector::scale, 3>, &projectorSetVector<vec3, &Projector::scale, 3>,
     "scale: List[float]", nullptr},
    {"rotation", &projectorGetVector<vec3, &Projector::rotation, 3>,
     &projectorSetVector<vec3, &Projector::rotation, 3>, "rotation: List[float]", nullptr},
    {"transform", &projectorGetTransform, &projectorSetTransform, "transform: List[float]", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- qorv.MaterialSurfaceMap ----

MaterialSurface::Channel* surfaceChannel(PyObject* self, bool& failed, MaterialSurface** surface = nullptr)
{
    MaterialSurface* found = valuesSurface(self, failed);
    if (surface)
        *surface = found;
    return found ? &found->channel(reinterpret_cast<PyLayerValue*>(self)->map) : nullptr;
}

PyObject* surfaceGetTexture(PyObject* self, void*)
{
    bool failed = false;
    MaterialSurface::Channel* channel = surfaceChannel(self, failed);
    if (failed)
        return nullptr;
    // The channel may have no texture set at all, so the set is tested before its first entry is
    // taken; either gap reads as None.
    TextureResource* texture = channel && channel->textures ? channel->textures->at(0, 0) : nullptr;
    if (!texture)
        Py_RETURN_NONE;
    return PyUtils::toPyObject(texture);
}

int surfaceSetTexture(PyObject* self, PyObject* value, void*)
{
    TextureResource* texture = nullptr;
    if (!PyUtils::fromPyObject(value, &texture))
        return -1;
    bool failed = false;
    MaterialSurface* surface = nullptr;
    // The returned channel is not needed here; the call is made for the surface pointer and the
    // failed flag.
    surfaceChannel(self, failed, &surface);
    if (failed)
        return -1;
    if (surface)
        surface->setTexture(reinterpret_cast<PyLayerValue*>(self)->map, SmartReference<TextureResource>(texture));
    return 0;
}

PyObject* surfaceGetMode(PyObject* self, void*)
{
    bool failed = false;
    MaterialSurface::Channel* channel = surfaceChannel(self, failed);
    if (failed)
        return nullptr;
    // An empty name covers both an effect without a surface and a chMode other than 0 or 1.
    const char* name = "";
    if (channel && channel->chMode == 0)
        name = "texture";
    else if (channel && channel->chMode == 1)
        name = "material";
    return PyUnicode_FromString(name);
}

int surfaceSetMode(PyObject* self, PyObject* value, void*)
{
    std::string text;
    if (!PyUtils::fromPyObject(value, &text))
        return -1;
    bool failed = false;
    MaterialSurface::Channel* channel = surfaceChannel(self, failed);
    if (failed)
        return -1;
    // Both names are tested before the write, because the assignment below would turn any text
    // other than "material" into texture mode.
    if (text != "material" && text != "texture")
        return valuesWarnIgnored("mode", text, "'texture', 'material'");
    if (channel)
        channel->chMode = text == "material" ? 1 : 0;
    return 0;
}

PyObject* surfaceGetContrast(PyObject* self, void*)
{
    bool failed = false;
    MaterialSurface::Channel* channel = surfaceChannel(self, failed);
    if (failed)
        return nullptr;
    return PyFloat_FromDouble(channel ? double(channel->getContrast()) : 0.0);
}

int surfaceSetContrast(PyObject* self, PyObject* value, void*)
{
    float contrast = 0.0f;
    if (!PyUtils::fromPyObject(value, &contrast))
        return -1;
    bool failed = false;
    MaterialSurface::Channel* channel = surfaceChannel(self, failed);
    if (failed)
        return -1;
    if (channel)
        channel->setContrast(contrast);
    return 0;
}

PyObject* surfaceGetColor(PyObject* self, void*)
{
    bool failed = false;
    MaterialSurface::Channel* channel = surfaceChannel(self, failed);
    if (failed)
        return nullptr;
    // The colour read is the channel's goal colour, a vec4; four zeros stand in when there is no
    // channel.
    return PyUtils::toPyObject(channel ? channel->getGoalColor() : vec4{0.0f, 0.0f, 0.0f, 0.0f});
}

int surfaceSetColor(PyObject* self, PyObject* value, void*)
{
    vec4 color{0.0f, 0.0f, 0.0f, 0.0f};
    if (!PyUtils::fromPyObject(value, &color))
        return -1;
    bool failed = false;
    MaterialSurface::Channel* channel = surfaceChannel(self, failed);
    if (failed)
        return -1;
    if (channel)
        channel->setColor(color.x, color.y, color.z);
    return 0;
}

PyObject* surfaceGetInvert(PyObject* self, void*)
{
    bool failed = false;
    MaterialSurface::Channel* channel = surfaceChannel(self, failed);
    if (failed)
        return nullptr;
    return PyBool_FromLong(channel && channel->getInvert());
}

int surfaceSetInvert(PyObject* self, PyObject* value, void*)
{
    bool invert = false;
    if (!PyUtils::fromPyObject(value, &invert))
        return -1;
    bool failed = false;
    MaterialSurface::Channel* channel = surfaceChannel(self, failed);
    if (failed)
        return -1;
    // The channel is changed by a toggle, so the present state is compared first. Assigning True
    // twice toggles once; without the test the second assignment would switch it back off.
    if (channel && channel->getInvert() != invert)
        channel->toggleInvert();
    return 0;
}

PyObject* surfaceReset(PyObject* self, PyObject*)
{
    bool failed = false;
    MaterialSurface::Channel* channel = surfaceChannel(self, failed);
    if (failed)
        return nullptr;
    if (channel) {
        // The map number is passed along because the default colour depends on the map. The
        // texture and the mode are not part of this reset and stay as they are.
        channel->resetColor(reinterpret_cast<PyLayerValue*>(self)->map);
        channel->setContrast(1.0f);
        // Toggled only when set, for the same reason as in surfaceSetInvert: an unconditional
        // toggle would invert a channel that was not inverted.
        if (channel->getInvert())
            channel->toggleInvert();
    }
    Py_RETURN_NONE;
}

PyGetSetDef sSurfaceGetSet[] = {
    {"texture", &surfaceGetTexture, &surfaceSetTexture, "texture: qorv.Texture", nullptr},
    {"mode", &surfaceGetMode, &surfaceSetMode, "mode: str", nullptr},
    {"contrast", &surfaceGetContrast, &surfaceSetContrast, "contrast: float", nullptr},
    {"color", &surfaceGetColor, &surfaceSetColor, "color: List[int]", nullptr},
    {"invert", &surfaceGetInvert, &surfaceSetInvert, "invert: bool", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef sSurfaceMethods[] = {
    {"reset", &surfaceReset, METH_NOARGS, "reset()\n\nThe map's default colour, contrast 1, not inverted."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- qorv.TextureProjectLayerMaps ----

int mapsTraverse(PyObject* self, visitproc visit, void* arg)
{
    // The dictionaries are ordinary ones that a script can add to, so they can end up holding this
    // very object. Visiting layerObject and all slots lets the collector find such cycles.
    auto* maps = reinterpret_cast<PyLayerMaps*>(self);
    Py_VISIT(maps->layerObject);
    for (PyObject* slot : maps->slots)
        Py_VISIT(slot);
    return 0;
}

int mapsClear(PyObject* self)
{
    auto* maps = reinterpret_cast<PyLayerMaps*>(self);
    Py_CLEAR(maps->layerObject);
    // The loop variable is a reference to the pointer, so Py_CLEAR nulls the slot itself; with a
    // copy, the slot would keep a dangling pointer. Null slots are skipped by the macro.
    for (PyObject*& slot : maps->slots)
        Py_CLEAR(slot);
    return 0;
}

void mapsDealloc(PyObject* self)
{
    PyObject_GC_UnTrack(self);
    mapsClear(self);
    // Plain tp_free is enough since the struct has no C++ members to destroy. Going through
    // Py_TYPE(self) uses the right function for a Python subclass too, which BASETYPE permits.
    Py_TYPE(self)->tp_free(self);
}

// Describes a slot by its byte offset, which lets Python read the pointer without a getter. The
// index must be the map number that mapsPut stores under: with 8-byte pointers "normal", index 1,
// lies 8 bytes after the start of slots.
#define QORV_MAPS_SLOT(name, index, flags, doc)                                                                  \
    {                                                                                                            \
        name, T_OBJECT, Py_ssize_t(offsetof(PyLayerMaps, slots) + (index) * sizeof(PyObject*)), flags, doc       \
    }

PyMemberDef sMapsMembers[] = {
    QORV_MAPS_SLOT("mask", 0, READONLY, "mask: dict\nThe Mask map's settings."),
    QORV_MAPS_SLOT("normal", 1, READONLY, "normal: dict\nThe Normal map's settings."),
    QORV_MAPS_SLOT("albedo", 2, READONLY, "albedo: dict\nThe Albedo map's settings."),
    QORV_MAPS_SLOT("specular", 3, READONLY, "specular: dict\nThe Specular map's settings."),
    QORV_MAPS_SLOT("gloss", 4, READONLY, "gloss: dict\nThe Gloss map's settings."),
    QORV_MAPS_SLOT("roughness", 5, READONLY, "roughness: dict\nThe Roughness map's settings."),
    QORV_MAPS_SLOT("metalness", 6, READONLY, "metalness: dict\nThe Metalness map's settings."),
    QORV_MAPS_SLOT("ambientOcclusion", 7, READONLY, "ambientOcclusion: dict\nThe Ambient Occlusion map's settings."),
    QORV_MAPS_SLOT("cavity", 8, READONLY, "cavity: dict\nThe Cavity map's settings."),
    QORV_MAPS_SLOT("transparency", 9, READONLY, "transparency: dict\nThe Transparency map's settings."),
    QORV_MAPS_SLOT("displacement", 10, READONLY, "displacement: dict\nThe Displacement map's settings."),
    QORV_MAPS_SLOT("bump", 12, READONLY, "bump: dict\nThe Bump map's settings."),
    QORV_MAPS_SLOT("emissive", 13, READONLY, "emissive: dict\nThe Emissive map's settings."),
    QORV_MAPS_SLOT("scatter", 14, READONLY, "scatter: dict\nThe Scatter map's settings."),
    QORV_MAPS_SLOT("transmissionMask", 15, 0, "transmissionMask: dict\nThe Transmission Mask map's settings."),
    QORV_MAPS_SLOT("anisoDir", 16, READONLY, "anisoDir: dict\nThe Anisotropic Dir. map's settings."),
    QORV_MAPS_SLOT("fuzz", 17, READONLY, "fuzz: dict\nThe Fuzz map's settings."),
    QORV_MAPS_SLOT("sheen", 18, READONLY, "sheen: dict\nThe Sheen map's settings."),
    QORV_MAPS_SLOT("sheenRoughness", 19, 0, "sheenRoughness: dict\nThe Sheen Roughness map's settings."),
    {nullptr, 0, 0, 0, nullptr},
};

#undef QORV_MAPS_SLOT

// Separate from valuesMakeType because the layout and life functions differ and the attributes are
// members instead of getsets. Like any static type, it has to pass through PyType_Ready before
// configureMaps allocates from it.
PyTypeObject mapsMakeType()
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = "qorv.TextureProjectLayerMaps";
    type.tp_basicsize = sizeof(PyLayerMaps);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC;
    type.tp_doc = "Per map settings for layers/brushes.";
    type.tp_dealloc = &mapsDealloc;
    type.tp_traverse = &mapsTraverse;
    type.tp_clear = &mapsClear;
    type.tp_repr = &PyUtils::repr;
    type.tp_new = &valuesRefuse<&kValuesByMaps>;
    type.tp_members = sMapsMembers;
    return type;
}

// Adds dictionary[key] = item to map c's dictionary, making the dictionary on first use;
// steals item.
bool mapsPut(PyLayerMaps* maps, int32_t map, const std::string& key, PyObject* item)
{
    // A null item means its creation failed with the exception already set, so callers can pass
    // the result of a creating call straight in without testing it.
    if (!item)
        return false;
    // A reference, so that a dictionary made here is stored in the slot and belongs to the maps
    // object from then on.
    PyObject*& slot = maps->slots[map];
    if (!slot)
        slot = PyDict_New();
    const bool stored = slot && PyDict_SetItemString(slot, key.c_str(), item) == 0;
    // PyDict_SetItemString takes its own reference, so the one handed in is dropped whether or not
    // the store worked. That keeps the item from leaking when the dictionary could not be made.
    Py_DECREF(item);
    return stored;
}

}  // namespace

// This and the types below are filled by a function call at program start, so a static initialiser
// in another source file must not count on them being ready.
PyTypeObject PyGradientDataType =
    valuesMakeType("qorv.GradientData", "Gradient Data, used with Texture Project layers to control various effects.",
                   &valuesRefuse<&kValuesByProperties>, sGradientMethods, nullptr);
PyTypeObject PyLevelDataType =
    valuesMakeType("qorv.LevelData", "Level Data, used with Texture Project layers to control various effects.",
                   &valuesRefuse<&kValuesByProperties>, sLevelMethods, nullptr);
PyTypeObject PySplineType =
    valuesMakeType("qorv.Spline", "Spline Data, used with Texture Project layers to control various effects.",
                   &valuesRefuse<&kValuesBySpline>, sSplineMethods, nullptr);
PyTypeObject PyProjectorType = valuesMakeType("qorv.Projector", "A Projector object that controls layer projection.",
                                              &valuesRefuse<&kValuesByProperties>, nullptr, sProjectorGetSet);
PyTypeObject PyMaterialSurfaceMapType =
    valuesMakeType("qorv.MaterialSurfaceMap", "A Material Surface Map, with customizable parameters.",
                   &valuesRefuse<&kValuesByProperties>, sSurfaceMethods, sSurfaceGetSet);
PyTypeObject PyTextureProjectLayerMapsType = mapsMakeType();

namespace pytexproject {

// Central lookup from a property name to a typed pointer inside the effect. It returns false and
// leaves out alone for an unknown name; a true result is an address that holds only as long as the
// effect does.
bool findEffectVar(Effect* effect, const std::string& name, Effect::PyGetSetVars::Var& out)
{
    // The effect's registered variables are searched first, so one registered as "projection" or
    // "channel" takes precedence over the surface handling below.
    const auto found = effect->pyVars.vars.find(name);
    if (found != effect->pyVars.vars.end()) {
        out = found->second;
        return true;
    }
    // The fill and the decal lay a material surface through its projector; scripts
    // reach both as properties of the layer.
    MaterialSurface* surface = nullptr;
    if (auto* fill = dynamic_cast<EffectFill*>(effect))
        surface = &fill->getSurface();
    else if (auto* decal = dynamic_cast<EffectDecal*>(effect))
        surface = &decal->surface;
    if (surface && name == "projection") {
        // The type recorded here must be exactly that of the pointer beside it, since valuesTable
        // compares it and then casts without a further check.
        out = Effect::PyGetSetVars::Var{&typeid(Projector), &surface->projector};
        return true;
    }
    if (surface && name == "channel") {
        out = Effect::PyGetSetVars::Var{&typeid(MaterialSurface), surface};
        return true;
    }
    return false;
}

// Returns a copy of the registered variables, extended by the two names findEffectVar adds for a
// fill or decal. For another kind of effect the lookup of the extras fails and the copy holds just
// the registered ones.
std::map<std::string, Effect::PyGetSetVars::Var> effectVars(Effect* effect)
{
    std::map<std::string, Effect::PyGetSetVars::Var> vars = effect->pyVars.vars;
    for (const char* extra : {"channel", "projection"}) {
        Effect::PyGetSetVars::Var var;
        // A name already registered is left as it is, which agrees with the order of search in
        // findEffectVar.
        if (!vars.count(extra) && findEffectVar(effect, extra, var))
            vars.emplace(extra, var);
    }
    return vars;
}

bool isProjector(const std::type_info& type) { return type == typeid(Projector); }
bool isMaterialSurface(const std::type_info& type) { return type == typeid(MaterialSurface); }

// The property name is not checked here. A name that does not lead to a Projector yields an object
// that reads empty values and ignores writes until the layer has a fitting effect.
PyObject* newProjector(PyObject* layerObject, const std::string& property)
{
    return valuesNew(&PyProjectorType, layerObject, property, 0, 0);
}

// Builds the maps object as a snapshot of which settings the present effect has. Value objects
// inside it look the effect up again on use, but the set of keys is fixed here, so another kind of
// effect needs a new maps object. Returns a new reference, or null with an exception set.
PyObject* configureMaps(PyObject* layerObject)
{
    PyObject* object = PyTextureProjectLayerMapsType.tp_alloc(&PyTextureProjectLayerMapsType, 0);
    if (!object)
        return nullptr;
    auto* maps = reinterpret_cast<PyLayerMaps*>(object);
    Py_INCREF(layerObject);
    // Set before anything else can fail, so that releasing the object on an error path finds its
    // fields in order.
    maps->layerObject = layerObject;
    Layer* layer = heldLayer(layerObject);
    auto* effect = layer ? dynamic_cast<Effect*>(layer->effect.get()) : nullptr;
    // A layer without an effect is no error here: the object is returned with all slots null, and
    // its attributes read None.
    if (!effect)
        return object;
    for (const auto& [name, var] : effectVars(effect)) {
        if (!var.type || !var.member)
            continue;
        const std::type_info& type = *var.type;
        // Scripts see the camelCase key, while the value objects below are given the unchanged
        // name, since that is what findEffectVar searches for.
        const std::string key = camelCase(name);
        bool ok = true;
        // A variable whose type is none of those below, a Projector for example, passes through
        // the loop without adding anything, so it gets no dictionary entry.
        for (int32_t c = 0; ok && c < kValuesMapCount; ++c) {
            if (type == typeid(ValuesVec4Table)) {
                // The vec4 is converted to a Python value once, here. Unlike the other kinds it
                // carries no layer, property or map to find the effect by.
                ok = mapsPut(maps, c, key, PyUtils::toPyObject((*static_cast<ValuesVec4Table*>(var.member))[size_t(c)]));
            } else if (type == typeid(GradientMap)) {
                ok = mapsPut(maps, c, key, valuesNew(&PyGradientDataType, layerObject, name, c, 0));
            } else if (type == typeid(MaterialSurface)) {
                ok = mapsPut(maps, c, key, valuesNew(&PyMaterialSurfaceMapType, layerObject, name, c, 0));
            } else if (type == typeid(ValuesLevelTable) || type == typeid(ValuesSplineTable)) {
                PyTypeObject* valueType = type == typeid(ValuesLevelTable) ? &PyLevelDataType : &PySplineType;
                // Five entries per map, one for each editor. A key of "levels" would give
                // "levelsRGB", "levelsR", "levelsG", "levelsB" and "levelsA", holding editors 0 to
                // 4.
                for (int32_t k = 0; ok && k < 5; ++k)
                    ok = mapsPut(maps, c, key + kValuesEditorSuffixes[k],
                                 valuesNew(valueType, layerObject, name, c, k));
            }
        }
        if (!ok) {
            // Dropping the sole reference runs mapsDealloc, which frees the dictionaries and value
            // objects made so far as well as the layer reference.
            Py_DECREF(object);
            return nullptr;
        }
    }
    return object;
}

// Getter for a material property of the layer object itself, so self goes to valuesEffect directly
// and is not a PyLayerValue. The closure must be the property name as a C string.
PyObject* surfaceMaterialGet(PyObject* self, void* closure)
{
    Effect* effect = valuesEffect(self, "Lost reference to this Layer.");
    if (!effect)
        return nullptr;
    Effect::PyGetSetVars::Var var;
    // An unknown name or a variable that is not a material surface gives None, in line with the
    // value objects.
    if (!findEffectVar(effect, static_cast<const char*>(closure), var) || !var.member || !isMaterialSurface(*var.type))
        Py_RETURN_NONE;
    return pyWrapMaterial(static_cast<MaterialSurface*>(var.member)->getMaterial().get());
}

int surfaceMaterialSet(PyObject* self, PyObject* value, void* closure)
{
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
        return -1;
    }
    // The material is converted before the effect is looked up, so a value of the wrong type is
    // reported even when the layer has lost its effect.
    Material* material = pyConvertMaterial(value);
    if (!material)
        return -1;
    Effect* effect = valuesEffect(self, "Lost reference to this Layer.");
    if (!effect)
        return -1;
    Effect::PyGetSetVars::Var var;
    // If the current effect has no such surface, the assignment is ignored and still reported as a
    // success with 0.
    if (findEffectVar(effect, static_cast<const char*>(closure), var) && var.member && isMaterialSurface(*var.type))
        static_cast<MaterialSurface*>(var.member)->setMaterial(SmartReference<Material>(material), true);
    return 0;
}

}  // namespace pytexproject
}  // namespace qorv
