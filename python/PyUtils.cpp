/*
 * Converts values between C++ and Python and turns scene-object wrappers back into live objects. A
 * wrapper made by toPyObject carries an id and a valid flag, and getSceneObject looks that id up
 * again on each use, so a script can hold a wrapper longer than the object exists. The
 * fromPyObject overloads share one pattern: refuse a deletion, check the type, convert, then write
 * the output last. repr walks a type and its bases and may re-enter itself through nested values,
 * with sReprDepth shared between those calls.
 */
#include "python/PyUtils.h"

#include "python/PythonInstance.h"

#include <structmember.h>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

#include <climits>
#include <cstring>

#include <unistd.h>

namespace qorv {

namespace {

// How deep repr is nested now; restored on every way out of repr.
int32_t sReprDepth = 0;
constexpr int32_t kReprMaxDepth = 8;

struct ReprDepth {
    ReprDepth() { ++sReprDepth; }
    ~ReprDepth() { --sReprDepth; }
    ReprDepth(const ReprDepth&) = delete;
    ReprDepth& operator=(const ReprDepth&) = delete;
};

// Maps an object's four-character code to its Python type. A kind without a line here still gets a
// wrapper, of the base type, with just the attributes that type defines.
PyTypeObject* typeForCode(uint32_t code)
{
    if (code == fourCC("GRPO"))
        return &PyTransformObjectType;
    if (code == fourCC("MSHO"))
        return &PyMeshObjectType;
    if (code == fourCC("SMHO"))
        return &PySubMeshObjectType;
    if (code == fourCC("CAMO"))
        return &PyCameraObjectType;
    if (code == fourCC("LITO"))
        return &PyLightObjectType;
    if (code == fourCC("TTBL"))
        return &PyTurntableObjectType;
    if (code == fourCC("FOGO"))
        return &PyFogObjectType;
    if (code == fourCC("SCAO"))
        return &PyShadowCatcherObjectType;
    if (code == fourCC("EXTO"))
        return &PyExternalObjectType;
    if (code == fourCC("BDRO"))
        return &PyBackdropObjectType;
    if (code == fourCC("SKYO"))
        return &PySkyBoxObjectType;
    if (code == fourCC("RNDO"))
        return &PyRenderObjectType;
    if (code == fourCC("PNTO"))
        return &PyTextureProjectObjectType;
    if (code == fourCC("BAKO"))
        return &PyBakerObjectType;
    if (code == fourCC("BKDO"))
        return &PyBakerTargetObjectType;
    return &PySceneObjectType;
}

// Python calls an attribute setter with a null value when a script deletes the attribute. This has
// to be tested first, because the type checks that follow read the object.
bool deleting(PyObject* object)
{
    if (object)
        return false;
    PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
    return true;
}

}  // namespace

PyObject* PyUtils::raise(PyObject* exceptionType, const char* text)
{
    Log::error("%s", text);
    PyErr_SetString(exceptionType, text);
    return nullptr;
}

std::string PyUtils::scriptPath(const char* path, const char* base)
{
    if (base && *base)
        return FileSystem::makeAbsolutePath(path, base);
    char folder[PATH_MAX];
    // If the working folder can't be read, the path comes back as given, or empty for null.
    if (!getcwd(folder, sizeof(folder)))
        return path ? path : "";
    return FileSystem::makeAbsolutePath(path, folder);
}

int PyUtils::raiseInt(PyObject* exceptionType, const char* text)
{
    raise(exceptionType, text);
    return -1;
}

PyObject* PyUtils::toPyObject(const vec4& value)
{
    return Py_BuildValue("[fff]", double(value.x), double(value.y), double(value.z));
}

PyObject* PyUtils::toPyObject(const SceneObject* object)
{
    if (!object)
        Py_RETURN_NONE;
    PyTypeObject* type = typeForCode(object->getType());
    PyObject* wrapper = type->tp_alloc(type, 0);
    if (!wrapper)
        return nullptr;
    auto* typed = reinterpret_cast<PySceneObjectWrapper*>(wrapper);
    typed->id = object->id;
    typed->valid = true;
    // Registration lets sceneLoaded find the wrapper and clear its valid flag when another scene
    // is loaded.
    if (PythonInstance* active = PythonInstance::getActive())
        active->registerPyObject(typed);
    return wrapper;
}

bool PyUtils::fromPyObject(PyObject* object, double* out)
{
    if (deleting(object))
        return false;
    if (PyFloat_Check(object)) {
        *out = PyFloat_AS_DOUBLE(object);
        return true;
    }
    // An int is accepted where a float is wanted, so 2 becomes 2.0. bool is a subclass of int in
    // Python, so True passes too and gives 1.0.
    if (PyLong_Check(object)) {
        const double value = PyLong_AsDouble(object);
        // -1.0 is both a legal value and the error result; the pending exception tells them apart.
        // An int too large for a double ends here with OverflowError.
        if (value == -1.0 && PyErr_Occurred())
            return false;
        *out = value;
        return true;
    }
    PyErr_SetString(PyExc_TypeError, "The attribute value must be a float");
    return false;
}

bool PyUtils::fromPyObject(PyObject* object, float* out)
{
    double value = 0.0;
    if (!fromPyObject(object, &value))
        return false;
    *out = float(value);
    return true;
}

bool PyUtils::fromPyObject(PyObject* object, int64_t* out)
{
    if (deleting(object))
        return false;
    if (!PyLong_Check(object)) {
        PyErr_SetString(PyExc_TypeError, "The attribute value must be an int");
        return false;
    }
    const long long value = PyLong_AsLongLong(object);
    if (value == -1 && PyErr_Occurred())
        return false;
    *out = value;
    return true;
}

bool PyUtils::fromPyObject(PyObject* object, int32_t* out)
{
    int64_t value = 0;
    if (!fromPyObject(object, &value))
        return false;
    *out = int32_t(value);
    return true;
}

bool PyUtils::fromPyObject(PyObject* object, uint32_t* out)
{
    if (deleting(object))
        return false;
    if (!PyLong_Check(object)) {
        PyErr_SetString(PyExc_TypeError, "The attribute value must be an int");
        return false;
    }
    // A negative int raises OverflowError here instead of wrapping round to a large value.
    const unsigned long long value = PyLong_AsUnsignedLongLong(object);
    if (value == (unsigned long long)-1 && PyErr_Occurred())
        return false;
    *out = uint32_t(value);
    return true;
}

bool PyUtils::fromPyObject(PyObject* object, bool* out)
{
    if (deleting(object))
        return false;
    // Ints are refused: 0 and 1 raise TypeError. True and False are single objects, so comparing
    // the pointer is enough below.
    if (!PyBool_Check(object)) {
        PyErr_SetString(PyExc_TypeError, "The attribute value must be a boolean");
        return false;
    }
    *out = object == Py_True;
    return true;
}

bool PyUtils::fromPyObject(PyObject* object, std::string* out)
{
    if (deleting(object))
        return false;
    if (!PyUnicode_Check(object)) {
        PyErr_SetString(PyExc_TypeError, "The attribute value must be a string");
        return false;
    }
    Py_ssize_t length = 0;
    // The buffer belongs to the string object, hence the copy. The length is passed on so that
    // text with embedded NULs stays whole; a string with lone surrogates can't be encoded and
    // fails here.
    const char* text = PyUnicode_AsUTF8AndSize(object, &length);
    if (!text)
        return false;
    out->assign(text, size_t(length));
    return true;
}

bool PyUtils::fromPyObject(PyObject* object, vec4* out)
{
    if (deleting(object))
        return false;
    if (!PyList_Check(object) || PyList_GET_SIZE(object) != 3) {
        PyErr_SetString(PyExc_TypeError, "The attribute value must be a list of 3 floats");
        return false;
    }
    // All three items are converted before the output is touched, so a list whose last item is a
    // string leaves the old vector as it was. w keeps its value.
    float values[3] = {};
    for (Py_ssize_t i = 0; i < 3; ++i)
        if (!fromPyObject(PyList_GET_ITEM(object, i), &values[i]))
            return false;
    out->x = values[0];
    out->y = values[1];
    out->z = values[2];
    return true;
}

bool PyUtils::fromPyObject(PyObject* object, SceneObject** out)
{
    if (deleting(object))
        return false;
    if (!PyObject_TypeCheck(object, &PySceneObjectType)) {
        PyErr_SetString(PyExc_TypeError, "The attribute value must be a Object");
        return false;
    }
    SceneObject* found = getSceneObject(object);
    if (!found)
        return false;
    *out = found;
    return true;
}

void PyUtils::sceneObjectDealloc(PyObject* wrapper)
{
    // The registry holds plain pointers; an entry left behind would have sceneLoaded write into
    // freed memory.
    if (PythonInstance* active = PythonInstance::getActive())
        active->deregisterPyObject(reinterpret_cast<PySceneObjectWrapper*>(wrapper));
    objectDealloc<PySceneObjectWrapper>(wrapper);
}

SceneObject* PyUtils::getSceneObject(PyObject* wrapper)
{
    auto* typed = reinterpret_cast<PySceneObjectWrapper*>(wrapper);
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    // valid turns false when a new scene is loaded. Without that test an id from the old scene
    // could match an unrelated object in the new one.
    if (typed && typed->valid && scene)
        if (SceneObject* object = scene->findObjectByID(typed->id))
            return object;
    raise(PyExc_ReferenceError, "The Scene Object doesn't exist anymore");
    return nullptr;
}

SceneObject* PyUtils::getSceneObjectOfType(PyObject* wrapper, uint32_t typeCode)
{
    SceneObject* object = getSceneObject(wrapper);
    if (object && object->getType() != typeCode) {
        raise(PyExc_ReferenceError, "The Scene Object doesn't exist or is of incorrect type");
        return nullptr;
    }
    return object;
}

PyObject* PyUtils::repr(PyObject* object)
{
    std::string text = Py_TYPE(object)->tp_name;
    // Tested before the counter goes up: eight nested calls print in full and the ninth gives the
    // type name with { ... }. This also ends the recursion of objects that refer to each other.
    if (sReprDepth >= kReprMaxDepth) {
        text += " { ... }";
        return PyUnicode_FromStringAndSize(text.data(), Py_ssize_t(text.size()));
    }
    const ReprDepth depth;
    // The guard has already counted this level: the outermost call indents its attributes by 2
    // spaces, one nested inside it by 4.
    const std::string indent(size_t(sReprDepth) * 2, ' ');
    text += " {";
    bool any = false;
    auto append = [&](const char* name, PyObject* value) {
        PyObject* str = PyObject_Str(value);
        if (!str) {
            PyErr_Clear();
            return;
        }
        if (const char* utf8 = PyUnicode_AsUTF8(str)) {
            const bool quoted = PyUnicode_Check(value);
            if (!any)
                text += "\n";
            any = true;
            text += indent;
            text += name;
            text += quoted ? " : \"" : " : ";
            text += utf8;
            text += quoted ? "\",\n" : ",\n";
        } else {
            PyErr_Clear();
        }
        Py_DECREF(str);
    };
    // Each type lists just its own attributes, so the bases are walked as well, from the most
    // derived type up to but not including object.
    for (PyTypeObject* type = Py_TYPE(object); type && type != &PyBaseObject_Type; type = type->tp_base) {
        for (PyGetSetDef* getset = type->tp_getset; getset && getset->name; ++getset) {
            if (!getset->get)
                continue;
            PyObject* value = getset->get(object, getset->closure);
            if (!value) {
                PyErr_Clear();
                continue;
            }
            append(getset->name, value);
            Py_DECREF(value);
        }
        for (PyMemberDef* member = type->tp_members; member && member->name; ++member) {
            PyObject* value = PyMember_GetOne(reinterpret_cast<const char*>(object), member);
            if (!value) {
                PyErr_Clear();
                continue;
            }
            append(member->name, value);
            Py_DECREF(value);
        }
    }
    // The closing brace sits one level left of the attributes: with an indent of 4 it gets 2. With
    // nothing printed the text stays on one line, as the type name and {}.
    if (any && indent.size() >= 2)
        text += indent.substr(2);
    text += "}";
    return PyUnicode_FromStringAndSize(text.data(), Py_ssize_t(text.size()));
}

}  // namespace qorv
