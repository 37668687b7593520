// qorv.BakerTargetObject: the low side of a bake group (its cage offsets, opacity and
// group switch) from a script.
#include "python/PyUtils.h"

#include "bake/BakerSceneObjects.h"
#include "core/Log.h"

namespace qorv {

namespace {

using Target = BakerDestinationSceneObject;

// Null is returned with a Python exception pending, so the callers go straight to nullptr or -1
// without raising one of their own. The cast relies on kType being passed to the lookup.
Target* resolveTarget(PyObject* self) {
    return static_cast<Target*>(PyUtils::getSceneObjectOfType(self, Target::kType));
}

// The field is a template argument, so each attribute gets a getter function of its own and the
// closure argument stays unused.
template <typename Value, Value Target::*field>
PyObject* getTargetValue(PyObject* self, void*) {
    Target* target = resolveTarget(self);
    return target ? PyUtils::toPyObject(target->*field) : nullptr;
}

template <typename Value, Value Target::*field>
int setTargetValue(PyObject* self, PyObject* value, void*) {
    Target* target = resolveTarget(self);
    // The value is converted into a local first; if that fails, the target keeps its old value.
    Value v{};
    if (!target || !PyUtils::fromPyObject(value, &v))
        return -1;
    target->*field = v;
    return 0;
}

PyObject* estimateOffset(PyObject* self, PyObject*) {
    Target* target = resolveTarget(self);
    if (!target)
        return nullptr;
    // A failed estimate is logged by the target; the script goes on.
    target->onBakeCageMask();
    Py_RETURN_NONE;
}

// Takes the place of the usual constructor, so calling the type from a script raises TypeError.
PyObject* newBakerTarget(PyTypeObject*, PyObject*, PyObject*) {
    PyErr_SetString(PyExc_TypeError, "cannot create 'qorv.BakerTargetObject' instances");
    return nullptr;
}

#define QORV_TARGET_VALUE(name, type, field, doc) \
    {name, &getTargetValue<type, &Target::field>, &setTargetValue<type, &Target::field>, doc, nullptr}

// The all-null last row ends the table, since Python reads rows until it meets a null name. The
// type keeps a pointer to the table, which therefore has static storage.
PyGetSetDef sTargetGetSet[] = {
    QORV_TARGET_VALUE("minOffset", float, bakeOffsetMin, "\"minOffset\": float\n\nThe minimum offset of the cage."),
    QORV_TARGET_VALUE("maxOffset", float, bakeOffsetMax, "\"maxOffset\": float\n\nThe maximum offset of the cage."),
    QORV_TARGET_VALUE("excludeWhenIgnoringGroups", bool, excludeWhenIgnoringGroups,
                      "\"excludeWhenIgnoringGroups\": bool\n\nWhether maps that ignore groups leave this target out."),
    QORV_TARGET_VALUE("cageAlpha", float, cageOpacity, "\"cageAlpha\": float\n\nThe opacity of the cage."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef QORV_TARGET_VALUE

PyMethodDef sTargetMethods[] = {
    {"estimateOffset", &estimateOffset, METH_NOARGS, "estimateOffset()\n\nEstimates the cage offset of the target."},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject makeTargetType() {
    PyTypeObject type = PyUtils::sceneObjectType<PySceneObjectWrapper>("qorv.BakerTargetObject", "Baker Target Object",
                                                                       &PySceneObjectType);
    // These assignments must follow sceneObjectType, whose result is the whole struct being
    // adjusted here.
    type.tp_getset = sTargetGetSet;
    type.tp_methods = sTargetMethods;
    type.tp_new = &newBakerTarget;
    return type;
}

}  // namespace

PyTypeObject PyBakerTargetObjectType = makeTargetType();

}  // namespace qorv
