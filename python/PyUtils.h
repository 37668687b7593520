#pragma once

// The rules every qorv Python type follows: object layout and allocation, value
// conversions with their error texts, the scene-object look-up by id and the text form.
// Include only from python/*.cpp: it pulls in Python.h.
//
// Main thread only, inside the active interpreter instance.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "core/Math.h"

#include <cstdint>
#include <new>
#include <string>

namespace qorv {

class SceneObject;
class Image;
class Mesh;
class TextureResource;
template <typename T>
class SmartReference;

// The layout of every scene-object wrapper: the id only, never the object.
struct PySceneObjectWrapper {
    PyObject_HEAD
    uint64_t id = 0;
    bool valid = false;
};

class PyUtils {
public:
    // Allocation for subclassable types: Python's allocator (a subclass adds its own
    // dictionary and slots behind our members, which only it knows the size of), then
    // the members constructed in place.
    template <typename T>
    static PyObject* objectAlloc(PyTypeObject* type, Py_ssize_t items)
    {
        PyObject* object = PyType_GenericAlloc(type, items);
        if (!object)
            return nullptr;
        // Construct our members behind the header that the allocator set up.
        PyObject saved = *object;
        T* typed = new (object) T;
        *reinterpret_cast<PyObject*>(typed) = saved;
        return object;
    }

    // The matching release: members destroyed first, then the memory through the
    // type's free slot.
    template <typename T>
    static void objectDealloc(PyObject* object)
    {
        if (!object)
            return;
        PyTypeObject* type = Py_TYPE(object);
        if (PyType_IS_GC(type))
            PyObject_GC_UnTrack(object);
        reinterpret_cast<T*>(object)->~T();
        // A script's subclass drops its type reference in Python's own release.
        type->tp_free(object);
    }

    // Logs text as an error and raises it with the given exception type; returns null
    // for `return raise(...)` in functions.
    static PyObject* raise(PyObject* exceptionType, const char* text);
    static int raiseInt(PyObject* exceptionType, const char* text);

    // A path a script gave, made absolute against base when given, else against the
    // working folder (the folder the user started the program in, as Python's own
    // os.getcwd() and open() see it), never against the program's data folder.
    static std::string scriptPath(const char* path, const char* base = nullptr);

    // ---- To Python (new references) ----
    static PyObject* toPyObject(bool value) { return PyBool_FromLong(value ? 1 : 0); }
    static PyObject* toPyObject(int32_t value) { return PyLong_FromLong(value); }
    static PyObject* toPyObject(uint32_t value) { return PyLong_FromUnsignedLong(value); }
    static PyObject* toPyObject(int64_t value) { return PyLong_FromLongLong(value); }
    static PyObject* toPyObject(uint64_t value) { return PyLong_FromUnsignedLongLong(value); }
    static PyObject* toPyObject(float value) { return PyFloat_FromDouble(value); }
    static PyObject* toPyObject(double value) { return PyFloat_FromDouble(value); }
    static PyObject* toPyObject(const char* value) { return PyUnicode_FromString(value ? value : ""); }
    static PyObject* toPyObject(const std::string& value)
    {
        return PyUnicode_FromStringAndSize(value.data(), Py_ssize_t(value.size()));
    }
    // x, y, z; w is not part of the Python value.
    static PyObject* toPyObject(const vec4& value);
    // None for null; otherwise a new wrapper of the type chosen by the object's type
    // code, registered with the active instance.
    static PyObject* toPyObject(const SceneObject* object);
    // None for null; otherwise a new qorv.Mesh sharing the mesh.
    static PyObject* toPyObject(const SmartReference<Mesh>& mesh);
    // None for null; otherwise a new qorv.Image holding a reference.
    static PyObject* toPyObject(Image* image);
    // None for null; otherwise a new qorv.Texture holding a reference.
    static PyObject* toPyObject(TextureResource* texture);

    // ---- From Python: true and output written, or false with a Python error set and
    // the output unchanged. A null object is an attribute deletion. ----
    static bool fromPyObject(PyObject* object, float* out);
    static bool fromPyObject(PyObject* object, double* out);
    static bool fromPyObject(PyObject* object, int32_t* out);
    static bool fromPyObject(PyObject* object, uint32_t* out);
    static bool fromPyObject(PyObject* object, int64_t* out);
    static bool fromPyObject(PyObject* object, bool* out);
    static bool fromPyObject(PyObject* object, std::string* out);
    static bool fromPyObject(PyObject* object, vec4* out);
    static bool fromPyObject(PyObject* object, SceneObject** out);
    static bool fromPyObject(PyObject* object, Image** out);
    static bool fromPyObject(PyObject* object, TextureResource** out);

    // Release of every scene-object wrapper: it leaves the active instance's registry first.
    static void sceneObjectDealloc(PyObject* wrapper);

    // What every scene-object wrapper type shares: subclassable, its allocation,
    // release and text form; the caller adds its attributes and methods.
    // A type object with every slot empty and one reference, as the static
    // initialiser PyVarObject_HEAD_INIT(nullptr, 0) makes it, without leaving
    // the remaining slots to aggregate initialisation.
    static PyTypeObject blankType()
    {
        PyTypeObject type{};
        Py_SET_REFCNT(reinterpret_cast<PyObject*>(&type), 1);
        return type;
    }

    template <typename Wrapper>
    static PyTypeObject sceneObjectType(const char* name, const char* doc, PyTypeObject* base)
    {
        PyTypeObject type = blankType();
        type.tp_name = name;
        type.tp_basicsize = sizeof(Wrapper);
        type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
        type.tp_doc = doc;
        type.tp_base = base;
        type.tp_alloc = &objectAlloc<Wrapper>;
        type.tp_dealloc = &sceneObjectDealloc;
        type.tp_repr = &repr;
        return type;
    }

    // The scene object a wrapper names, or null with ReferenceError raised (and logged).
    static SceneObject* getSceneObject(PyObject* wrapper);
    // The same, for an object of this type code only: any other kind is also null with
    // ReferenceError "... doesn't exist or is of incorrect type".
    static SceneObject* getSceneObjectOfType(PyObject* wrapper, uint32_t typeCode);

    // The common text form: the type name and every readable attribute, nested
    // wrappers indented, at most eight levels deep.
    static PyObject* repr(PyObject* object);
};

// The type objects defined across python/*.cpp, in registration order.
extern PyTypeObject PySceneObjectType;
extern PyTypeObject PyTransformObjectType;
extern PyTypeObject PyMeshType;
extern PyTypeObject PyMeshObjectType;
extern PyTypeObject PySubMeshObjectType;
extern PyTypeObject PyTextureType;
extern PyTypeObject PyImageType;
extern PyTypeObject PyPreferencesType;
extern PyTypeObject PyTimelineType;
extern PyTypeObject PyLibraryType;
extern PyTypeObject PyCallbacksType;
extern PyTypeObject PyCameraObjectType;
extern PyTypeObject PyCameraLimitsType;
extern PyTypeObject PyCameraLensType;
extern PyTypeObject PyCameraPostEffectType;
extern PyTypeObject PyLightObjectType;
extern PyTypeObject PyRenderObjectType;
extern PyTypeObject PyRenderOptionsType;
extern PyTypeObject* PyRenderOutputOptionsTypePointer;
extern PyTypeObject* PyRenderCameraOptionsTypePointer;
extern PyTypeObject* PyRenderPassOptionsTypePointer;
extern PyTypeObject PyTurntableObjectType;
extern PyTypeObject PyFogObjectType;
extern PyTypeObject PyShadowCatcherObjectType;
extern PyTypeObject PyExternalObjectType;
extern PyTypeObject PyBackdropObjectType;
extern PyTypeObject PySkyBoxObjectType;
extern PyTypeObject PyBakerObjectType;
extern PyTypeObject PyBakerTargetObjectType;
extern PyTypeObject PyBakerMapType;
extern PyTypeObject PyNormalBakerMapType;
extern PyTypeObject PyHeightBakerMapType;
extern PyTypeObject PyPositionBakerMapType;
extern PyTypeObject PyCurvatureBakerMapType;
extern PyTypeObject PyThicknessBakerMapType;
extern PyTypeObject PyBentNormalBakerMapType;
extern PyTypeObject PyAOBakerMapType;
extern PyTypeObject PyUVIslandBakerMapType;
extern PyTypeObject PyMetalnessBakerMapType;
extern PyTypeObject PyWireframeBakerMapType;
extern PyTypeObject PyTextureProjectObjectType;
// A new map object of the project's wrapper for the named map (PyBakerMap.cpp).
PyObject* makePyBakerMap(PyObject* project, const std::string& name);

// Module functions defined beside their types (PyModule.cpp lists them).
extern PyMethodDef PyModuleFunctions[];

// The module's camera functions (PyCameraObject.cpp).
namespace pycamera {
PyObject* getCamera(PyObject*, PyObject*);
PyObject* setCamera(PyObject*, PyObject* args);
PyObject* frameObject(PyObject*, PyObject* args);
PyObject* frameScene(PyObject*, PyObject*);
PyObject* setRenderMethod(PyObject*, PyObject* args);
}  // namespace pycamera

}  // namespace qorv
