// qorv.SceneObject and qorv.TransformObject: wrappers that hold an object's id and look
// the object up in the editor's scene on every use.
#include "python/PyUtils.h"

#include "python/PythonInstance.h"

#include "anim/AnimatedPropertySet.h"
#include "anim/Timeline.h"
#include "core/AxisBounds.h"
#include "core/Log.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/TransformSceneObject.h"

#include <cstring>

namespace qorv {

namespace {

using SceneObjectWrapper = PySceneObjectWrapper;

// Callers return null or -1 at once when this gives null, so the lookup must have set a Python
// exception by then. The pointer is looked up afresh on each call and isn't kept in the wrapper.
SceneObject* resolveObject(PyObject* self) { return PyUtils::getSceneObject(self); }

// Calling the type adds a group named "Object" under the scene's root.
PyObject* newSceneObject(PyTypeObject*, PyObject*, PyObject*)
{
    // The type and the constructor's arguments are ignored. qorv.TransformObject shares this
    // function, so calling that type adds a group as well.
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return PyUtils::raise(PyExc_RuntimeError, "There is no open scene");
    SmartReference<SceneObject> group(new GroupSceneObject(scene));
    group->name = "Object";
    scene->addObject(group);
    return PyUtils::toPyObject(group.get());
}

PyObject* getName(PyObject* self, void*)
{
    SceneObject* object = resolveObject(self);
    return object ? PyUtils::toPyObject(object->name) : nullptr;
}

int setName(PyObject* self, PyObject* value, void*)
{
    SceneObject* object = resolveObject(self);
    std::string name;
    if (!object || !PyUtils::fromPyObject(value, &name))
        return -1;
    // An empty text counts as success: the old name stays and the script sees no exception.
    if (!name.empty())
        object->name = name;
    return 0;
}

PyObject* getParent(PyObject* self, void*)
{
    SceneObject* object = resolveObject(self);
    return object ? PyUtils::toPyObject(object->parent) : nullptr;
}

// Refused moves are logged and return 0, so the script runs on with the parent unchanged. Only a
// failed lookup or conversion returns -1.
int setParent(PyObject* self, PyObject* value, void*)
{
    SceneObject* object = resolveObject(self);
    SceneObject* parent = nullptr;
    if (!object || !PyUtils::fromPyObject(value, &parent))
        return -1;
    // The walk starts at the new parent itself, so an object can't become its own parent either.
    // With A above B above C, setting A's parent to C visits C, B, then A, and is refused; the
    // move would have made a loop.
    for (SceneObject* up = parent; up; up = up->parent) {
        if (up == object) {
            Log::error("cannot parent an object to one of its children");
            return 0;
        }
    }
    if (object->flags & SceneObject::FlagNoReparent) {
        Log::error("object does not permit reparenting");
        return 0;
    }
    SmartReference<SceneObject> keep(object);  // alive between leaving and joining
    // Index 0 asks for the first place among the new parent's children, not the last.
    parent->addChildAtIndex(object, 0, true);
    return 0;
}

PyObject* getVisible(PyObject* self, void*)
{
    SceneObject* object = resolveObject(self);
    return object ? PyUtils::toPyObject(!object->hidden) : nullptr;
}

int setVisible(PyObject* self, PyObject* value, void*)
{
    SceneObject* object = resolveObject(self);
    bool visible = false;
    if (!object || !PyUtils::fromPyObject(value, &visible))
        return -1;
    object->setHidden(!visible, true);
    return 0;
}

// The flag is a template argument because the getter table takes plain function pointers; each
// flag gets its own function. Comparing with 0 turns the masked bit into a real bool.
template <uint32_t Flag>
PyObject* getFlag(PyObject* self, void*)
{
    SceneObject* object = resolveObject(self);
    return object ? PyUtils::toPyObject((object->flags & Flag) != 0) : nullptr;
}

int setLocked(PyObject* self, PyObject* value, void*)
{
    SceneObject* object = resolveObject(self);
    bool locked = false;
    if (!object || !PyUtils::fromPyObject(value, &locked))
        return -1;
    // The outline's lock command: the object and its whole subtree, as a click on the
    // lock column does. Without a scene window the same flags change.
    SceneWindow* window = Editor::Main ? Editor::Main->getWindow<SceneWindow>("scene") : nullptr;
    // With a window the outline does the work. Without one, locking passes the flag as the bits to
    // add and a mask that keeps everything (~0u), while unlocking adds nothing and passes a mask
    // that lacks the lock bit.
    if (window && locked)
        window->getOutline()->lockSceneObject(object);
    else if (window)
        window->getOutline()->unlockSceneObject(object);
    else if (locked)
        SceneOutline::flagTraverse(object, SceneObject::FlagLocked, ~0u, false);
    else
        SceneOutline::flagTraverse(object, 0, ~uint32_t(SceneObject::FlagLocked), false);
    return 0;
}

int setCollapsed(PyObject* self, PyObject* value, void*)
{
    SceneObject* object = resolveObject(self);
    bool collapsed = false;
    if (!object || !PyUtils::fromPyObject(value, &collapsed))
        return -1;
    // Asking a childless object to collapse takes the else branch and clears the flag: the
    // assignment succeeds, but reading the property back gives False.
    if (collapsed && !object->children.empty())
        object->flags |= SceneObject::FlagCollapsed;
    else
        object->flags &= ~SceneObject::FlagCollapsed;
    return 0;
}

PyObject* getUid(PyObject* self, void*)
{
    SceneObject* object = resolveObject(self);
    // The low half of the id is read as a signed number: 0x100000005 gives 5 and 0xFFFFFFFF gives
    // -1. Ids that differ only in the upper half share a uid, so compare uses the full id instead.
    return object ? PyLong_FromLong(int32_t(uint32_t(object->id))) : nullptr;
}

// Without a setter Python would raise its own AttributeError on assignment; this one raises
// ValueError with a clearer text.
int setUid(PyObject*, PyObject*, void*) { return PyUtils::raiseInt(PyExc_ValueError, "You cannot set a scene object's uid."); }

PyObject* destroy(PyObject* self, PyObject*)
{
    SceneObject* object = resolveObject(self);
    if (!object)
        return nullptr;
    // The root, which has no parent, and objects marked fixed stay where they are; the script gets
    // None as it does after a real removal.
    if (object->parent && !(object->flags & SceneObject::FlagFixed)) {
        std::vector<uint64_t>& selection = Editor::Main->getSelection();
        // The id leaves the selection first, while the object is surely alive. removeChild may
        // drop the last reference, so the object isn't touched after it.
        selection.erase(std::remove(selection.begin(), selection.end(), object->id), selection.end());
        object->parent->removeChild(object);
    }
    Py_RETURN_NONE;
}

// The editor's copy of the object with its children, right after it in the same parent.
PyObject* duplicateObject(PyObject* self, PyObject* args)
{
    const char* name = "";
    if (!PyArg_ParseTuple(args, "|s", &name))
        return nullptr;
    SceneObject* object = resolveObject(self);
    if (!object)
        return nullptr;
    // The reference keeps the copy alive until its wrapper is made. A missing editor and a failed
    // copy both end in the exception below.
    SmartReference<SceneObject> copy = Editor::Main ? Editor::Main->duplicateObject(object) : nullptr;
    if (!copy)
        return PyUtils::raise(PyExc_Exception, "Unable to duplicate Object");
    // An omitted or empty name leaves the one the editor gave the copy.
    if (*name)
        copy->name = name;
    return PyUtils::toPyObject(copy.get());
}

// The list is a snapshot: changing it doesn't change the scene, and children added later don't
// appear in it.
PyObject* getChildren(PyObject* self, PyObject*)
{
    SceneObject* object = resolveObject(self);
    if (!object)
        return nullptr;
    PyObject* list = PyList_New(0);
    for (const SmartReference<SceneObject>& child : object->children) {
        PyObject* wrapper = PyUtils::toPyObject(child.get());
        if (!wrapper || PyList_Append(list, wrapper) < 0) {
            Py_XDECREF(wrapper);
            Py_DECREF(list);
            return nullptr;
        }
        // PyList_Append takes its own reference, so ours is released on each pass; otherwise every
        // wrapper would leak. The error path above releases the unfinished list too.
        Py_DECREF(wrapper);
    }
    return list;
}

PyObject* findInChildren(PyObject* self, PyObject* args)
{
    const char* search = nullptr;
    if (!PyArg_ParseTuple(args, "s", &search))
        return nullptr;
    SceneObject* object = resolveObject(self);
    if (!object)
        return nullptr;
    SceneObject* found = object->scene ? object->scene->findObjectInHierarchy(search, object) : nullptr;
    // A failed search raises instead of returning None, so scripts that probe for an object have
    // to catch the exception.
    if (!found)
        return PyUtils::raise(PyExc_Exception, "Unable to find Object");
    return PyUtils::toPyObject(found);
}

// Keys at the scene's current frame: the named property or every property, their values
// recorded even when unchanged; a style name ("linear", "spline", "step", "splineBreak")
// then sets the style of this object's keys at that frame, any other name none.
PyObject* setKeyframe(PyObject* self, PyObject* args)
{
    const char* lerp = nullptr;
    const char* property = nullptr;
    // The style comes first, so a script that wants only a property passes an empty style:
    // setKeyframe("", "position").
    if (!PyArg_ParseTuple(args, "|ss", &lerp, &property))
        return nullptr;
    SceneObject* object = resolveObject(self);
    if (!object)
        return nullptr;
    Timeline* timeline = object->scene ? object->scene->timeline.get() : nullptr;
    // Nothing can be keyed without a timeline and an animator; the call then quietly returns None.
    if (!timeline || !object->animator)
        Py_RETURN_NONE;
    const uint32_t frame = timeline->currentFrame;
    AnimatedPropertySet& set = object->animator->properties;
    // An unknown property is logged, not raised, and the style step below still runs.
    if (property) {
        if (AnimatedProperty* found = set.findAnimatedProperty(property))
            found->recordKeyFrameValueIfChanged(frame, true);
        else
            Log::warn("keyframe property '%s' not found", property);
    } else {
        set.autoKeyFrameAllModifiedProperties(frame, true);
    }
    static const char* const kStyleNames[] = {"linear", "spline", "step", "splineBreak"};
    // The position in kStyleNames is cast straight to the enum, so "step" becomes value 2. The
    // names and the enum must keep the same order. A null, empty or unknown style changes no key.
    for (uint32_t style = 0; lerp && style < 4; ++style) {
        if (std::strcmp(lerp, kStyleNames[style]) != 0)
            continue;
        // The style goes to every property with a key at this frame, not just the named one:
        // setKeyframe("step", "position") at frame 10 also restyles a scale key at frame 10.
        for (AnimatedProperty* p : set.properties())
            for (uint32_t k = 0; k < p->sequence.numKeyFrames(); ++k) {
                // The key is copied, changed and written back at the same index. Its frame stays
                // the same, so the order of the sequence holds.
                KeyFrame key = p->sequence.keys()[k];
                if (key.frame != frame)
                    continue;
                key.lerptype = KeyFrameInterpolationStyle(style);
                p->sequence.overwriteKeyFrame(k, key);
            }
    }
    Py_RETURN_NONE;
}

PyObject* getBounds(PyObject* self, PyObject*)
{
    SceneObject* object = resolveObject(self);
    if (!object)
        return nullptr;
    const AxisBounds* box = object->getBounds();
    // Objects without bounds give None, so scripts should test for it before indexing. Otherwise
    // the result is two lists of three, the minimum corner and then the maximum.
    if (!box)
        Py_RETURN_NONE;
    return Py_BuildValue("[[fff][fff]]", double(box->min.x), double(box->min.y), double(box->min.z),
                         double(box->max.x), double(box->max.y), double(box->max.z));
}

// Wrappers compare by id as unsigned numbers; None counts as id 0.
PyObject* compare(PyObject* self, PyObject* other, int op)
{
    uint64_t ids[2] = {0, 0};
    PyObject* sides[2] = {self, other};
    for (int i = 0; i < 2; ++i) {
        if (sides[i] == Py_None)
            continue;
        SceneObject* object = nullptr;
        if (!PyUtils::fromPyObject(sides[i], &object))
            return nullptr;
        ids[i] = object->id;
    }
    Py_RETURN_RICHCOMPARE(ids[0], ids[1], op);
}

// Python keeps pointers into this table and the method table below, so both are static, and each
// needs its closing entry of nulls to mark the end.
PyGetSetDef sSceneObjectGetSet[] = {
    {"name", &getName, &setName, "name: str\n\nThe object's name; an empty text is ignored.", nullptr},
    {"parent", &getParent, &setParent, "parent: qorv.SceneObject\n\nThe parent; setting it moves the object, keeping its world placement.", nullptr},
    {"visible", &getVisible, &setVisible, "visible: bool\n\nFalse when the object or an ancestor is hidden.", nullptr},
    {"locked", &getFlag<SceneObject::FlagLocked>, &setLocked, "locked: bool\n\nWhether the object is locked.", nullptr},
    {"collapsed", &getFlag<SceneObject::FlagCollapsed>, &setCollapsed, "collapsed: bool\n\nCollapsed in the outline; only an object with children can be.", nullptr},
    {"uid", &getUid, &setUid, "uid: int\n\nThe low 32 bits of the object's id; read-only.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef sSceneObjectMethods[] = {
    {"duplicate", &duplicateObject, METH_VARARGS, "duplicate(name: str = '') -> qorv.SceneObject\n\nA copy with its children, placed right after this object; named after it with \" Copy\" unless a name is given."},
    {"destroy", &destroy, METH_NOARGS, "destroy()\n\nDeletes the object with its children."},
    {"getChildren", &getChildren, METH_NOARGS, "getChildren() -> List[qorv.SceneObject]\n\nThe immediate children in order."},
    {"findInChildren", &findInChildren, METH_VARARGS, "findInChildren(searchStr: str) -> qorv.SceneObject\n\nThe first object below (or equal to) this one at a path of names."},
    {"getBounds", &getBounds, METH_NOARGS, "getBounds() -> List[List[float]]\n\nThe object's own bounds, or None."},
    {"setKeyframe", &setKeyframe, METH_VARARGS, "setKeyframe(lerp: str = '', property: str = '')\n\nRecords keyframes at the current frame: of the named property, or of every property; a style name (linear, spline, step, splineBreak) sets the style of the keys at that frame."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- qorv.TransformObject ----

TransformSceneObject* resolveTransform(PyObject* self)
{
    SceneObject* object = resolveObject(self);
    auto* transform = dynamic_cast<TransformSceneObject*>(object);
    if (object && !transform)
        PyUtils::raise(PyExc_ReferenceError, "The Scene Object doesn't exist or is of incorrect type");
    return transform;
}

template <vec4 (TransformSceneObject::*Get)() const>
PyObject* getVector(PyObject* self, void*)
{
    TransformSceneObject* object = resolveTransform(self);
    return object ? PyUtils::toPyObject((object->*Get)()) : nullptr;
}

// The transform is written only after the conversion succeeds, so a bad value leaves it as it was.
template <vec4 (TransformSceneObject::*Get)() const, void (TransformSceneObject::*Set)(const vec4&)>
int setVector(PyObject* self, PyObject* value, void*)
{
    TransformSceneObject* object = resolveTransform(self);
    if (!object)
        return -1;
    // Starting from the current value means that components the conversion doesn't fill are
    // written back unchanged.
    vec4 v = (object->*Get)();
    if (!PyUtils::fromPyObject(value, &v))
        return -1;
    (object->*Set)(v);
    return 0;
}

PyObject* getPivot(PyObject* self, void*)
{
    TransformSceneObject* object = resolveTransform(self);
    return object ? PyUtils::toPyObject(object->getLocalPivot()) : nullptr;
}

int setPivot(PyObject* self, PyObject* value, void*)
{
    TransformSceneObject* object = resolveTransform(self);
    if (!object)
        return -1;
    vec4 pivot = object->getLocalPivot();
    if (!PyUtils::fromPyObject(value, &pivot))
        return -1;
    object->setLocalPivot(pivot);
    // Applies the current local transform again now that the new pivot is in place. It has to
    // follow setLocalPivot, or it would run with the old pivot.
    object->setLocalTransform(object->getLocalTransform());
    return 0;
}

PyObject* centerPivot(PyObject* self, PyObject*)
{
    TransformSceneObject* object = resolveTransform(self);
    if (!object)
        return nullptr;
    object->centerPivot();
    Py_RETURN_NONE;
}

// The setters name their getter again as first argument, since setVector reads its starting value
// through it. Both getters in an entry must match, or unfilled components would come from another
// property.
PyGetSetDef sTransformGetSet[] = {
    {"position", &getVector<&TransformSceneObject::getPosition>,
     &setVector<&TransformSceneObject::getPosition, &TransformSceneObject::setPosition>,
     "position: List[float]\n\nThe local position x, y, z.", nullptr},
    {"rotation", &getVector<&TransformSceneObject::getEulerRotation>,
     &setVector<&TransformSceneObject::getEulerRotation, &TransformSceneObject::setEulerRotation>,
     "rotation: List[float]\n\nThe local Euler rotation x, y, z in degrees.", nullptr},
    {"scale", &getVector<&TransformSceneObject::getScale>,
     &setVector<&TransformSceneObject::getScale, &TransformSceneObject::setScale>,
     "scale: List[float]\n\nThe local scale x, y, z.", nullptr},
    {"pivot", &getPivot, &setPivot, "pivot: List[float]\n\nThe local pivot x, y, z.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef sTransformMethods[] = {
    {"centerPivot", &centerPivot, METH_NOARGS, "centerPivot()\n\nMoves the pivot to the centre of the object's bounds."},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject makeSceneObjectType()
{
    PyTypeObject type = PyUtils::sceneObjectType<SceneObjectWrapper>("qorv.SceneObject", "Scene Object", nullptr);
    // Equality follows the object's id, and hashing is switched off: using a wrapper as a
    // dictionary key or set member raises TypeError. Scripts can use uid as a key instead, within
    // its 32 bits.
    type.tp_hash = &PyObject_HashNotImplemented;
    type.tp_richcompare = &compare;
    type.tp_getset = sSceneObjectGetSet;
    type.tp_methods = sSceneObjectMethods;
    type.tp_new = &newSceneObject;
    return type;
}

PyTypeObject makeTransformObjectType()
{
    // Starts as a full copy of the base type, so comparison, the disabled hash and the constructor
    // carry over. The two tables are replaced by the transform's own; name, parent, destroy and
    // the rest are then found through tp_base.
    PyTypeObject type = makeSceneObjectType();
    type.tp_name = "qorv.TransformObject";
    type.tp_doc = "Transform Object";
    type.tp_base = &PySceneObjectType;
    type.tp_getset = sTransformGetSet;
    type.tp_methods = sTransformMethods;
    return type;
}

}  // namespace

// Both types are filled during static initialisation, in this order. Static initialisers in other
// source files can't rely on them being ready. The derived type stores only the base's address, so
// the base must remain this one global object.
PyTypeObject PySceneObjectType = makeSceneObjectType();
PyTypeObject PyTransformObjectType = makeTransformObjectType();

}  // namespace qorv
