// qorv.TextureProjectLayer: one layer of a texture project, held by reference; and the
// types made at run time per effect kind ("qorv.TextureProjectLayerFill", ...), one set
// per interpreter instance.
#include "python/PyTextureProject.h"

#include "python/PythonInstance.h"

#include "effects/Effect.h"
#include "effects/EffectBaseColor.h"
#include "effects/EffectRasterized.h"
#include "texproject/Channels.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>

#include <structmember.h>
#include <string>
#include <typeinfo>
#include <vector>

namespace qorv {

namespace {

// Each wrapper is a separate Python object, so two look-ups of one layer give two objects that
// share the layer. The smart reference is a C++ member, which is why layerDealloc has to run the
// destructor by hand before the memory is freed.
struct PyLayerObject {
    PyObject_HEAD
    SmartReference<Layer> layer;
    // The layer's qorv.TextureProjectLayerMaps; it and its value objects refer back to
    // this object, so layer objects take part in cyclic collection.
    PyObject* maps = nullptr;
};

// The position in this table is the number stored in Layer::blend, so the order must match the
// blend codes: "Standard" is 0, "Multiply" is 5, "Direction Detail" is 16. Inserting a name in the
// middle would shift what every later code reads back as.
const char* const kLayerBlendNames[] = {
    "Standard", "Normal",       "Add",       "Normal Detail", "Replace",     "Multiply",   "Overlay",     "Screen",
    "Lighten",  "Darken",       "Color Dodge", "Color Burn",  "Linear Burn", "Fade Replace", "Pass-Thru", "Direction",
    "Direction Detail",
};
constexpr uint32_t kLayerBlendCount = uint32_t(sizeof(kLayerBlendNames) / sizeof(kLayerBlendNames[0]));

// Null text gives an empty string. The lambda takes an unsigned char because std::tolower is
// undefined for negative values, which plain char can produce for bytes above 127.
std::string layerLower(const char* text)
{
    std::string out = text ? text : "";
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The layer an object holds, or null with RuntimeError "Lost reference to this Layer.".
Layer* layerHeldLayer(PyObject* self)
{
    // The cast has no type check of its own; it relies on Python having checked self before it
    // calls a slot or method of this type. The returned pointer is borrowed from the wrapper's
    // reference.
    Layer* layer = reinterpret_cast<PyLayerObject*>(self)->layer.get();
    if (!layer)
        PyUtils::raise(PyExc_RuntimeError, "Lost reference to this Layer.");
    return layer;
}

// With noneWhenEmpty set, a script sees None rather than an empty list, so it must test the result
// before looping over it.
PyObject* layerList(const std::vector<SmartReference<Layer>>& layers, bool noneWhenEmpty)
{
    if (layers.empty() && noneWhenEmpty)
        Py_RETURN_NONE;
    return pytexproject::layersToList(layers);
}

// ---- Attributes ----

// A plain member of the layer: name, visible flag, opacity multiplier.
template <typename T, T Layer::*Member>
PyObject* layerGetMember(PyObject* self, void*)
{
    Layer* layer = layerHeldLayer(self);
    return layer ? PyUtils::toPyObject(layer->*Member) : nullptr;
}

// The value is converted into a local first, so a value of the wrong type raises and leaves the
// layer as it was.
template <typename T, T Layer::*Member>
int layerSetMember(PyObject* self, PyObject* value, void*)
{
    T v{};
    if (!PyUtils::fromPyObject(value, &v))
        return -1;
    Layer* layer = layerHeldLayer(self);
    if (!layer)
        return -1;
    layer->*Member = v;
    return 0;
}

// A member the composite reads (shown, opacity): the project composites again, as it
// does when the layer window's eye or opacity slider changes it.
template <class T, T Layer::*Member>
int layerSetComposited(PyObject* self, PyObject* value, void* closure)
{
    // The value is stored before the project is told, so the new composite reads the new value. A
    // layer without a project still keeps the value; there is just nothing to notify.
    if (layerSetMember<T, Member>(self, value, closure) < 0)
        return -1;
    Layer* layer = layerHeldLayer(self);
    if (LayerProject* project = layer ? layer->getProject() : nullptr)
        project->layerChanged(layer, "layer changed from a script");
    return 0;
}

// The mask colour is reported as one float, the x component of channel 0. A layer with no mask
// effect, or one of another kind, reads as 1.0.
PyObject* layerGetMaskColor(PyObject* self, void*)
{
    Layer* layer = layerHeldLayer(self);
    if (!layer)
        return nullptr;
    auto* base = dynamic_cast<EffectBaseColor*>(layer->maskEffect.get());
    return PyUtils::toPyObject(base ? base->getChannelColor(0).x : 1.0f);
}

// The float is written to all three components as a grey, so the getter, which reads x, returns
// the same number. With another kind of mask effect the assignment succeeds and changes nothing.
int layerSetMaskColor(PyObject* self, PyObject* value, void*)
{
    float color = 0.0f;
    if (!PyUtils::fromPyObject(value, &color))
        return -1;
    Layer* layer = layerHeldLayer(self);
    if (!layer)
        return -1;
    if (auto* base = dynamic_cast<EffectBaseColor*>(layer->maskEffect.get()))
        base->setChannelColor(0, color, color, color);
    return 0;
}

// Scripts get the low 32 bits of the uid as a signed number: a uid of 0x100000005 reads as 5, and
// low bits of 0xffffffff read as -1. Two uids that differ just in the high bits look the same
// here.
PyObject* layerGetUid(PyObject* self, void*)
{
    Layer* layer = layerHeldLayer(self);
    return layer ? PyUtils::toPyObject(int32_t(uint32_t(layer->uid & 0xffffffffu))) : nullptr;
}

// Shared by the setters of read-only attributes; -1 is how a setter tells Python that an exception
// is set.
int layerRefuseWrite(const char* text)
{
    PyUtils::raise(PyExc_ValueError, text);
    return -1;
}

int layerSetUid(PyObject*, PyObject*, void*) { return layerRefuseWrite("You cannot set a layer's uid."); }

// The names come out in channel order, not in the order a script assigned them. If the list cannot
// be made, the loop is skipped and null is returned with Python's error still set.
PyObject* layerGetActiveMaps(PyObject* self, void*)
{
    Layer* layer = layerHeldLayer(self);
    if (!layer)
        return nullptr;
    PyObject* list = PyList_New(0);
    for (int32_t channel = 0; list && channel < kChannelCount; ++channel)
        if (layer->channels.has(channel)) {
            PyObject* name = PyUtils::toPyObject(getChannelName(channel));
            if (!name || PyList_Append(list, name) < 0) {
                Py_XDECREF(name);
                Py_DECREF(list);
                return nullptr;
            }
            // PyList_Append takes its own reference, so the one from toPyObject is released here
            // on success and in the branch above on failure.
            Py_DECREF(name);
        }
    return list;
}

int layerSetActiveMaps(PyObject* self, PyObject* value, void*)
{
    // Python calls a setter with a null value for "del layer.activeProjectMaps", so this must come
    // before the value is inspected.
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
        return -1;
    }
    Layer* layer = layerHeldLayer(self);
    if (!layer)
        return -1;
    // The test is for an exact list: a tuple, None or a list subclass is ignored without an error
    // and the channels stay as they are.
    if (!PyList_CheckExact(value))
        return 0;
    // The mask starts empty and replaces the old one as a whole, so a channel missing from the
    // list is switched off and an empty list switches off all of them. Items that are not strings,
    // and names that match no channel, are skipped.
    ChannelBitmask mask;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value); ++i) {
        PyObject* item = PyList_GET_ITEM(value, i);
        if (!PyUnicode_Check(item))
            continue;
        const int32_t channel = pytexproject::findChannel(PyUnicode_AsUTF8(item));
        // PyUnicode_AsUTF8 raises for a string it cannot encode, such as a lone surrogate. The
        // error is dropped because returning 0 with an exception pending would make Python report
        // a SystemError.
        PyErr_Clear();
        if (channel >= 0)
            mask.set(channel);
    }
    layer->channels = mask;
    return 0;
}

PyObject* layerGetParent(PyObject* self, void*)
{
    Layer* layer = layerHeldLayer(self);
    if (!layer)
        return nullptr;
    Layer* parent = layer->getParent();
    // The project's root is an internal container, so a top-level layer reports None as its
    // parent, just like a layer without one.
    if (!parent || parent->isRoot())
        Py_RETURN_NONE;
    return pytexproject::layerToPyObject(parent);
}

int layerSetParent(PyObject*, PyObject*, void*)
{
    return layerRefuseWrite("You cannot set a layer's parent. Use addContent/MaskChild(effect: str) instead.");
}

PyObject* layerGetContentChildren(PyObject* self, void*)
{
    Layer* layer = layerHeldLayer(self);
    return layer ? layerList(layer->colorChildren, true) : nullptr;
}

int layerSetContentChildren(PyObject*, PyObject*, void*)
{
    return layerRefuseWrite("You cannot set a layers content children. Use addContent/MaskChild(effect: str) instead.");
}

PyObject* layerGetMaskChildren(PyObject* self, void*)
{
    Layer* layer = layerHeldLayer(self);
    return layer ? layerList(layer->maskChildren, true) : nullptr;
}

int layerSetMaskChildren(PyObject*, PyObject*, void*)
{
    return layerRefuseWrite("You cannot set a layers mask children. Use addContent/MaskChild(effect: str) instead.");
}

// ---- Methods ----

template <bool Mask>
PyObject* layerAddChild(PyObject* self, PyObject* args)
{
    // The type name is optional and stays empty when left out.
    const char* name = "";
    if (!PyArg_ParseTuple(args, "|s", &name))
        return nullptr;
    Layer* layer = layerHeldLayer(self);
    if (!layer)
        return nullptr;
    const uint32_t type = pytexproject::findLayerType(name);
    LayerProject* project = layer->getProject();
    // findLayerType gives 0 for an unknown name, and createLayer is called just when there is both
    // a type and a project. An unknown name, a layer outside a project and a failed creation
    // therefore all end in the same RuntimeError below.
    SmartReference<Layer> child = type && project ? project->createLayer(type) : SmartReference<Layer>();
    if (!child)
        return PyUtils::raise(PyExc_RuntimeError,
                              Mask ? "Failed to create layer mask child." : "Failed to create layer color child.");
    if (Mask)
        layer->addMaskChild(child, nullptr);
    else
        layer->addColorChild(child, nullptr);
    return pytexproject::layerToPyObject(child.get());
}

PyObject* layerGetBlendMode(PyObject* self, PyObject* args)
{
    const char* map = nullptr;
    if (!PyArg_ParseTuple(args, "s", &map))
        return nullptr;
    Layer* layer = layerHeldLayer(self);
    if (!layer)
        return nullptr;
    // The channel check has to come before the blend array is indexed, since findChannel returns
    // -1 for an unknown name.
    const int32_t channel = pytexproject::findChannel(map);
    if (channel < 0)
        return PyUtils::raise(PyExc_ValueError, "You can only get the blend mode from a valid project map.");
    const uint32_t blend = layer->blend[channel];
    // A stored code past the end of the name table reads as an empty string instead of running off
    // the table.
    return PyUtils::toPyObject(blend < kLayerBlendCount ? kLayerBlendNames[blend] : "");
}

PyObject* layerSetBlendMode(PyObject* self, PyObject* args)
{
    const char* map = nullptr;
    const char* mode = nullptr;
    if (!PyArg_ParseTuple(args, "ss", &map, &mode))
        return nullptr;
    Layer* layer = layerHeldLayer(self);
    if (!layer)
        return nullptr;
    const int32_t channel = pytexproject::findChannel(map);
    if (channel < 0)
        return PyUtils::raise(PyExc_ValueError, "You can only set the blend mode of a valid project map.");
    // Both sides are lowered, so "color dodge" and "Color Dodge" both match entry 10, and that
    // index is what gets stored. Spaces and hyphens must match exactly.
    const std::string wanted = layerLower(mode);
    for (uint32_t i = 0; i < kLayerBlendCount; ++i)
        if (layerLower(kLayerBlendNames[i]) == wanted) {
            layer->blend[channel] = i;
            Py_RETURN_NONE;
        }
    return PyUtils::raise(PyExc_ValueError, "You must supply a valid blend mode to set this layer with.");
}

PyObject* layerDuplicate(PyObject* self, PyObject*)
{
    Layer* layer = layerHeldLayer(self);
    if (!layer)
        return nullptr;
    LayerProject* project = layer->getProject();
    if (!project)
        Py_RETURN_NONE;
    // The local reference keeps the copy alive until its wrapper holds it. A null copy becomes
    // None in layerToPyObject.
    SmartReference<Layer> copy = project->duplicateLayer(layer);
    return pytexproject::layerToPyObject(copy.get());
}

// The layer is taken out through the project; this wrapper's own reference is not touched here.
// Without a project the call does nothing and returns None.
PyObject* layerRemoveLayer(PyObject* self, PyObject*)
{
    Layer* layer = layerHeldLayer(self);
    if (!layer)
        return nullptr;
    if (LayerProject* project = layer->getProject())
        project->guiRemoveLayer(layer);
    Py_RETURN_NONE;
}

// The search covers the parent's content children and not its mask children, so a mask child keeps
// its place. With content children A, B, C, moveUp on C gives A, C, B, while moveUp on A or
// moveDown on C changes nothing.
template <bool Up>
PyObject* layerMove(PyObject* self, PyObject*)
{
    Layer* layer = layerHeldLayer(self);
    if (!layer)
        return nullptr;
    Layer* parent = layer->getParent();
    if (!parent || parent->colorChildren.size() < 2)
        Py_RETURN_NONE;
    std::vector<SmartReference<Layer>> children = parent->colorChildren;
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i].get() != layer)
            continue;
        if (Up && i > 0)
            std::swap(children[i], children[i - 1]);
        else if (!Up && i + 1 < children.size())
            std::swap(children[i], children[i + 1]);
        // Stopping after the first match matters for moveDown: the swap puts the layer at the next
        // index, where the loop would find it again and carry it on to the end of the list.
        break;
    }
    parent->colorChildren = children;
    Py_RETURN_NONE;
}

// One body serves every yes/no query; the Layer method to call is a template argument, so the
// method table needs no closure.
template <bool (Layer::*Test)() const>
PyObject* layerTest(PyObject* self, PyObject*)
{
    Layer* layer = layerHeldLayer(self);
    return layer ? PyUtils::toPyObject((layer->*Test)()) : nullptr;
}

PyObject* layerImportStroke(PyObject*, PyObject* args)
{
    const char* file = nullptr;
    if (!PyArg_ParseTuple(args, "s", &file))
        return nullptr;
    Py_RETURN_TRUE;
}

PyObject* layerClearContent(PyObject* self, PyObject*)
{
    Layer* layer = layerHeldLayer(self);
    if (!layer)
        return nullptr;
    // The cast yields null for a layer without an effect or with one that is not rasterized, and
    // the call then returns None without doing anything.
    if (auto* raster = dynamic_cast<EffectRasterized*>(layer->effect.get()))
        raster->clearContents();
    Py_RETURN_NONE;
}

// The run-time types inherit this slot, so calling any of them from a script raises too.
// layerToPyObject gets past it by calling tp_alloc directly.
PyObject* layerNewLayer(PyTypeObject*, PyObject*, PyObject*)
{
    return PyUtils::raise(PyExc_Exception,
                          "This class cannot be constructed, it can only be created by "
                          "qorv.TextureProjectObject.addLayer(type: str), "
                          "qorv.TextureProjectLayer.addContentChild(contentType: str), "
                          "qorv.TextureProjectLayer.addMaskChild(maskType: str), or "
                          "qorv.TextureProjectObject.getAllLayers().");
}

// Reports the Python objects this one owns to the cycle collector. The layer itself is not a
// Python object and is not reported. Py_VISIT accepts the null maps of a half-built wrapper.
int layerTraverse(PyObject* self, visitproc visit, void* arg)
{
    Py_VISIT(reinterpret_cast<PyLayerObject*>(self)->maps);
    // A run-time type's instance holds its type (a script's subclass visits its own).
    PyTypeObject* type = Py_TYPE(self);
    // A script's subclass has Python's own traverse function, which reports the type and then
    // calls this one. Comparing tp_traverse keeps the type from being counted twice, which would
    // upset the collector's reference counts.
    if (type->tp_flags & Py_TPFLAGS_HEAPTYPE && type->tp_traverse == &layerTraverse)
        Py_VISIT(type);
    return 0;
}

// Py_CLEAR sets the field to null before dropping the reference, so code that runs during the
// release never sees a dying maps object. This breaks the cycle between the wrapper and its maps.
int layerClear(PyObject* self)
{
    Py_CLEAR(reinterpret_cast<PyLayerObject*>(self)->maps);
    return 0;
}

// The release of every layer object; a run-time type's instance also drops its type.
void layerDealloc(PyObject* self)
{
    // The order matters. The type is read while self still exists, and the object leaves the
    // collector's tracking before its fields are torn down, so a collection started meanwhile
    // cannot visit it. The destructor then drops the layer reference, and the type is released
    // last because tp_free is read from it.
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    layerClear(self);
    reinterpret_cast<PyLayerObject*>(self)->~PyLayerObject();
    type->tp_free(self);
    if (type->tp_flags & Py_TPFLAGS_HEAPTYPE && type->tp_dealloc == &layerDealloc)
        Py_DECREF(type);
}

// Changes to visible and opacity go through the setter that notifies the project; name does not.
// The read-only rows have setters that refuse, so that a script gets a message naming the methods
// to use. Python keeps pointers into this table, so it must stay static.
PyGetSetDef sLayerGetSet[] = {
    {"name", &layerGetMember<std::string, &Layer::name>, &layerSetMember<std::string, &Layer::name>, "name: str",
     nullptr},
    {"visible", &layerGetMember<bool, &Layer::visible>, &layerSetComposited<bool, &Layer::visible>, "visible: bool",
     nullptr},
    {"opacity", &layerGetMember<float, &Layer::opacityMultiplier>,
     &layerSetComposited<float, &Layer::opacityMultiplier>, "opacity: float", nullptr},
    {"maskColor", &layerGetMaskColor, &layerSetMaskColor, "maskColor: float", nullptr},
    {"uid", &layerGetUid, &layerSetUid, "uid: int", nullptr},
    {"activeProjectMaps", &layerGetActiveMaps, &layerSetActiveMaps, "activeProjectMaps: List[str]", nullptr},
    {"parent", &layerGetParent, &layerSetParent, "parent: qorv.TextureProjectLayer", nullptr},
    {"contentChildren", &layerGetContentChildren, &layerSetContentChildren,
     "contentChildren: List[qorv.TextureProjectLayer]", nullptr},
    {"maskChildren", &layerGetMaskChildren, &layerSetMaskChildren, "maskChildren: List[qorv.TextureProjectLayer]", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef sLayerMethods[] = {
    {"addContentChild", &layerAddChild<false>, METH_VARARGS,
     "addContentChild(contentType: str) -> qorv.TextureProjectLayer\n\nA new layer of that type at the end of the "
     "content children."},
    {"addMaskChild", &layerAddChild<true>, METH_VARARGS,
     "addMaskChild(maskType: str) -> qorv.TextureProjectLayer\n\nA new mask child of that type."},
    {"getBlendMode", &layerGetBlendMode, METH_VARARGS, "getBlendMode(projectMap: str)\n\nThe blend mode of the map."},
    {"setBlendMode", &layerSetBlendMode, METH_VARARGS,
     "setBlendMode(projectMap: str, mode: str)\n\nSets the blend mode of the map."},
    {"duplicate", &layerDuplicate, METH_NOARGS, "duplicate() -> qorv.TextureProjectLayer\n\nA copy of the layer."},
    {"remove", &layerRemoveLayer, METH_NOARGS, "remove()\n\nRemoves the layer from its project."},
    {"moveUp", &layerMove<true>, METH_NOARGS, "moveUp()\n\nOne place towards the front of its parent's content list."},
    {"moveDown", &layerMove<false>, METH_NOARGS, "moveDown()\n\nOne place towards the back."},
    {"isDescendantOfMask", &layerTest<&Layer::isMaskDescendant>, METH_NOARGS,
     "isDescendantOfMask()\n\nWhether the layer sits under a mask."},
    {"isCarveGroup", &layerTest<&Layer::isCarveGroup>, METH_NOARGS, "isCarveGroup()\n\nWhether it is a carve group."},
    {"isCarveGroupRegularMask", &layerTest<&Layer::isCarveGroupRegularMask>, METH_NOARGS,
     "isCarveGroupRegularMask()\n\nWhether it is a carve group's regular mask."},
    {"importStroke", &layerImportStroke, METH_VARARGS, "importStroke(filename: str)\n\nDoes nothing; True."},
    {"clearContent", &layerClearContent, METH_NOARGS, "clearContent()\n\nClears a paint layer's content."},
    {nullptr, nullptr, 0, nullptr},
};

// T_OBJECT reads a null field as None instead of raising. The offset is also right for the
// run-time types, since they add no fields of their own.
PyMemberDef sLayerMembers[] = {
    {"maps", T_OBJECT, Py_ssize_t(offsetof(PyLayerObject, maps)), READONLY, "maps: qorv.TextureProjectLayerMaps"},
    {nullptr, 0, 0, 0, nullptr},
};

// Describes the base type shared by all layer wrappers. Py_TPFLAGS_BASETYPE is what lets
// runtimeLayerType derive from it, and Py_TPFLAGS_HAVE_GC requires the traverse function and an
// allocator and release that suit tracked objects.
PyTypeObject layerMakeLayerType()
{
    PyTypeObject type = PyUtils::blankType();
    type.tp_name = "qorv.TextureProjectLayer";
    type.tp_basicsize = sizeof(PyLayerObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC;
    type.tp_doc = "A Texture Project Layer (Fill, Stroke, etc.).";
    type.tp_traverse = &layerTraverse;
    type.tp_clear = &layerClear;
    type.tp_members = sLayerMembers;
    type.tp_alloc = &PyUtils::objectAlloc<PyLayerObject>;
    type.tp_dealloc = &layerDealloc;
    type.tp_repr = &PyUtils::repr;
    type.tp_new = &layerNewLayer;
    type.tp_getset = sLayerGetSet;
    type.tp_methods = sLayerMethods;
    return type;
}

// ---- Effect properties of the run-time types ----

// The text of a property kind read and written as a layer attribute; null for kinds
// reached otherwise (per-map tables through the maps object, material surfaces).
const char* layerVarTypeText(const std::type_info& type)
{
    // The text ends up in the attribute's docstring, and a null result makes layerVarTable leave
    // the property out. A kind added here also needs a case in layerVarGet and layerVarSet.
    if (type == typeid(bool))
        return "bool";
    if (type == typeid(int32_t) || type == typeid(uint32_t))
        return "int";
    if (type == typeid(float) || type == typeid(double))
        return "float";
    if (type == typeid(vec4))
        return "List[float]";
    if (pytexproject::isProjector(type))
        return "Any";
    return nullptr;
}

// The registry entry of the layer's current effect, found by name on every access: an
// effect replaced by undo or removal is never reached through an old pointer. Null
// with nothing raised when the effect is of another kind; null with RuntimeError when
// the layer has no effect any more.
const Effect::PyGetSetVars::Var* layerVar(PyObject* self, void* closure, bool& failed, Effect::PyGetSetVars::Var& found)
{
    // The flag tells the two null results apart: true means an exception is set and the caller
    // must fail, false means the effect simply has no such property. A non-null result points into
    // the caller's found, so it lives no longer than that variable.
    failed = false;
    Layer* layer = layerHeldLayer(self);
    if (!layer) {
        failed = true;
        return nullptr;
    }
    auto* effect = dynamic_cast<Effect*>(layer->effect.get());
    if (!effect) {
        PyUtils::raise(PyExc_RuntimeError, "Lost reference to this Layer.");
        failed = true;
        return nullptr;
    }
    // The closure carries the registered property name, such as "tile count", not the camel-case
    // attribute name.
    return pytexproject::findEffectVar(effect, static_cast<const char*>(closure), found) ? &found : nullptr;
}

PyObject* layerVarGet(PyObject* self, void* closure)
{
    bool failed = false;
    Effect::PyGetSetVars::Var found;
    const Effect::PyGetSetVars::Var* var = layerVar(self, closure, failed, found);
    if (failed)
        return nullptr;
    // Happens when the layer's effect has been exchanged for one of another kind since the wrapper
    // was made; the old attribute then reads as None.
    if (!var || !var->member)
        Py_RETURN_NONE;
    // The member is an untyped pointer, so the registered type alone decides the cast. The
    // comparison is exact: signed and unsigned integers need separate cases.
    const std::type_info& type = *var->type;
    if (type == typeid(bool))
        return PyUtils::toPyObject(*static_cast<bool*>(var->member));
    if (type == typeid(int32_t))
        return PyUtils::toPyObject(*static_cast<int32_t*>(var->member));
    if (type == typeid(uint32_t))
        return PyUtils::toPyObject(*static_cast<uint32_t*>(var->member));
    if (type == typeid(float))
        return PyUtils::toPyObject(*static_cast<float*>(var->member));
    if (type == typeid(double))
        return PyUtils::toPyObject(*static_cast<double*>(var->member));
    if (type == typeid(vec4))
        return PyUtils::toPyObject(*static_cast<vec4*>(var->member));
    // A projector is handed out as an object tied to this wrapper and the property name, not as a
    // plain value.
    if (pytexproject::isProjector(type))
        return pytexproject::newProjector(self, static_cast<const char*>(closure));
    Py_RETURN_NONE;
}

// T must be the type the property was registered with, since member is cast without a check.
// Converting into a local first leaves the effect unchanged when the value does not fit.
template <typename T>
int layerVarStore(PyObject* value, void* member)
{
    T v{};
    if (!PyUtils::fromPyObject(value, &v))
        return -1;
    *static_cast<T*>(member) = v;
    return 0;
}

int layerVarSet(PyObject* self, PyObject* value, void* closure)
{
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
        return -1;
    }
    bool failed = false;
    Effect::PyGetSetVars::Var found;
    const Effect::PyGetSetVars::Var* var = layerVar(self, closure, failed, found);
    if (failed)
        return -1;
    // Mirrors the getter: a property the current effect does not have takes the assignment without
    // an error and without effect.
    if (!var || !var->member)
        return 0;
    const std::type_info& type = *var->type;
    if (type == typeid(bool))
        return layerVarStore<bool>(value, var->member);
    if (type == typeid(int32_t))
        return layerVarStore<int32_t>(value, var->member);
    if (type == typeid(uint32_t))
        return layerVarStore<uint32_t>(value, var->member);
    if (type == typeid(float))
        return layerVarStore<float>(value, var->member);
    if (type == typeid(double))
        return layerVarStore<double>(value, var->member);
    if (type == typeid(vec4))
        return layerVarStore<vec4>(value, var->member);
    return 0;
}

// The attribute table of a kind, built from one effect of it and kept for the process
// (the types of every instance point into it); names and docstrings live as long.
PyGetSetDef* layerVarTable(const std::string& fullName, const Layer* layer)
{
    // Python keeps raw pointers to the rows and texts, so their addresses must not move. Each
    // table sits behind its own pointer and is handed out after its last row is added, and a
    // std::set never moves its strings when others are inserted. Equal texts are stored once.
    static std::map<std::string, std::unique_ptr<std::vector<PyGetSetDef>>> sTables;
    static std::set<std::string> sTexts;
    auto& table = sTables[fullName];
    if (table)
        return table->data();
    table = std::make_unique<std::vector<PyGetSetDef>>();
    if (auto* effect = dynamic_cast<Effect*>(layer->effect.get()))
        for (const auto& [name, var] : pytexproject::effectVars(effect)) {
            // The attribute is called "material" whatever the property's registered name is; that
            // name travels in the closure so the accessors can find the surface.
            if (var.type && pytexproject::isMaterialSurface(*var.type)) {
                const char* closure = sTexts.insert(name).first->c_str();
                table->push_back({"material", &pytexproject::surfaceMaterialGet, &pytexproject::surfaceMaterialSet,
                                  "material: qorv.Material\nProperty of a layer.", const_cast<char*>(closure)});
                continue;
            }
            const char* typeText = var.type ? layerVarTypeText(*var.type) : nullptr;
            if (!typeText)
                continue;
            // A property registered as "tile count" with an integer type becomes the attribute
            // "tileCount" with a docstring starting "tileCount: int", while its closure stays
            // "tile count" for the look-up in layerVar.
            const std::string camel = pytexproject::camelCase(name);
            const char* attribute = sTexts.insert(camel).first->c_str();
            const char* doc = sTexts.insert(camel + ": " + typeText + "\nA property of a layer.").first->c_str();
            const char* closure = sTexts.insert(name).first->c_str();
            table->push_back({attribute, &layerVarGet, &layerVarSet, doc, const_cast<char*>(closure)});
        }
    // The all-null row ends the table for Python. For a layer without an effect it is the sole
    // row, so the slot still gets a valid pointer.
    table->push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
    return table->data();
}

// The base name of a layer's kind with spaces and "/" taken out.
std::string layerKindName(const Layer* layer)
{
    // A base name such as "A / B" becomes "AB", which keeps the type name in one piece. A layer
    // without an effect counts as kind "None".
    std::string base = layer->effect ? layer->effect->getLayerBaseName() : std::string("None");
    base.erase(std::remove_if(base.begin(), base.end(), [](char c) { return c == ' ' || c == '/'; }), base.end());
    return base;
}

}  // namespace

// Filled in by a function call during static initialization, so static initializers in other files
// must not rely on it. Its address identifies layer wrappers: it is the base of every run-time
// type and the type heldLayer tests against.
PyTypeObject PyTextureProjectLayerType = layerMakeLayerType();

namespace pytexproject {

Layer* heldLayer(PyObject* layerObject)
{
    // The run-time types derive from this type and so pass the check; any other object, None
    // included, gives null. The argument itself must not be null, because the check reads its
    // type.
    return PyObject_TypeCheck(layerObject, &PyTextureProjectLayerType)
               ? reinterpret_cast<PyLayerObject*>(layerObject)->layer.get()
               : nullptr;
}

std::string camelCase(std::string text)
{
    // Each pass removes one space and raises the character that slides into its place: "uv tile x"
    // becomes "uvTile x", then "uvTileX". Of two spaces in a row the second is removed on the next
    // pass, so "a  b" gives "aB". The size test covers a space at the end.
    for (size_t space = text.find(' '); space != std::string::npos; space = text.find(' ')) {
        text.erase(space, 1);
        if (space < text.size())
            text[space] = char(std::toupper(static_cast<unsigned char>(text[space])));
    }
    return text;
}

// Looks the type up by full name in the active interpreter instance and builds it on first use.
// Callers treat the result as borrowed: layerToPyObject does not release it.
PyTypeObject* runtimeLayerType(const Layer* layer)
{
    const std::string baseName = layerKindName(layer);
    PythonInstance* instance = PythonInstance::getActive();
    if (!instance) {
        PyErr_SetString(PyExc_RuntimeError, "Python isn't running");
        return nullptr;
    }
    const std::string fullName = "qorv.TextureProjectLayer" + baseName;
    if (PyObject* type = instance->findRuntimeType(fullName))
        return reinterpret_cast<PyTypeObject*>(type);
    // The name must outlive every type made from it: kept for the
    // process (a few dozen kinds at most).
    static std::set<std::string> sNames;
    // The release function is listed because Python would otherwise install its generic one, and
    // the type test in layerDealloc would no longer match. Traverse and clear are left out on
    // purpose of inheritance: Python copies them from the base together with the collector flag
    // when neither is given.
    PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>("A texture project layer. Used to configure a given layer.")},
        {Py_tp_dealloc, reinterpret_cast<void*>(&layerDealloc)},
        {Py_tp_getset, layerVarTable(fullName, layer)},
        {0, nullptr},
    };
    const std::string& name = *sNames.insert(fullName).first;
    // A size of 0 takes over the base type's size. Python splits the name at the last dot, so
    // "qorv.TextureProjectLayerFill" gets the module "qorv" and the name
    // "TextureProjectLayerFill".
    PyType_Spec shape = {name.c_str(), 0, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, slots};
    PyObject* bases = PyTuple_Pack(1, reinterpret_cast<PyObject*>(&PyTextureProjectLayerType));
    PyObject* type = bases ? PyType_FromSpecWithBases(&shape, bases) : nullptr;
    Py_XDECREF(bases);
    if (!type)
        return nullptr;
    instance->keepRuntimeType(fullName, type);
    // Reachable as getattr(qorv, "qorv.TextureProjectLayerFill").
    if (PyObject* module = PyImport_ImportModule("qorv")) {
        // The module attribute is a convenience: if it cannot be set, or the import fails, the
        // error is cleared and the type is still returned.
        if (PyObject_SetAttrString(module, fullName.c_str(), type) < 0)
            PyErr_Clear();
        Py_DECREF(module);
    } else {
        PyErr_Clear();
    }
    return reinterpret_cast<PyTypeObject*>(type);
}

PyObject* layersToList(const std::vector<SmartReference<Layer>>& layers)
{
    // A copy: making an object never changes the list, but keep the walk independent.
    const std::vector<SmartReference<Layer>> copy = layers;
    PyObject* list = PyList_New(0);
    for (const SmartReference<Layer>& layer : copy) {
        PyObject* item = layerToPyObject(layer.get());
        // A failed list, item or append releases what exists and fails the whole call, so a script
        // never gets a partial list. A null layer is no failure; it is listed as None.
        if (!list || !item || PyList_Append(list, item) < 0) {
            Py_XDECREF(item);
            Py_XDECREF(list);
            return nullptr;
        }
        Py_DECREF(item);
    }
    return list;
}

PyObject* layerToPyObject(Layer* layer)
{
    if (!layer)
        Py_RETURN_NONE;
    PyTypeObject* type = runtimeLayerType(layer);
    if (!type) {
        // None is returned as a normal result here, so the pending error has to be cleared first.
        PyErr_Clear();
        Py_RETURN_NONE;
    }
    // Allocates directly because the type's tp_new always raises.
    PyObject* self = type->tp_alloc(type, 0);
    if (!self)
        return nullptr;
    // The layer must be in place before configureMaps runs, since that works on the wrapper and
    // reads the effect through it.
    reinterpret_cast<PyLayerObject*>(self)->layer = SmartReference<Layer>(layer);
    PyObject* maps = pytexproject::configureMaps(self);
    if (!maps) {
        // Dropping the sole reference runs layerDealloc, which copes with maps still being null
        // and also releases the layer.
        Py_DECREF(self);
        return nullptr;
    }
    // The wrapper takes over the new reference, so it is not released here. Since maps refers back
    // to the wrapper, the pair is freed by the cycle collector and not by reference counts alone.
    reinterpret_cast<PyLayerObject*>(self)->maps = maps;
    return self;
}

}  // namespace pytexproject
}  // namespace qorv
