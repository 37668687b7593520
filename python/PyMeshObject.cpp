// qorv.MeshObject and qorv.SubMeshObject: mesh scene objects, their render flags,
// tangent space and mesh, and the sub-meshes that draw ranges of the mesh.
#include "python/PyMaterial.h"
#include "python/PyMesh.h"

#include "python/PythonInstance.h"

#include "core/Log.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "geometry/MeshSubdivisionDescriptor.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <strings.h>

namespace qorv {

namespace {

using MeshWrapper = PySceneObjectWrapper;

// Python wrappers of mesh and sub-mesh objects are resolved to the live scene object on each
// access, and a failed look-up ends the call with null or -1. Render flags are plain field writes,
// while subdivision setters store into the object's descriptor and then call the matching
// MeshSceneObject handler. Sub-meshes are ranges of the triangle index array, with a wireframe
// range kept at twice the same numbers. checkRange guards those ranges both when addSubmesh
// creates one and when a script changes it later.
template <typename T>
T* resolveMeshAs(PyObject* self)
{
    return static_cast<T*>(PyUtils::getSceneObjectOfType(self, T::kType));
}

// The arguments are ignored: the object starts out named "Mesh" and without a mesh assigned here.
// It joins the open scene before it is wrapped, so a script gets an object that is already part of
// the scene.
PyObject* newMeshObject(PyTypeObject*, PyObject*, PyObject*)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return PyUtils::raise(PyExc_RuntimeError, "There is no open scene");
    SmartReference<SceneObject> object(new MeshSceneObject(scene));
    object->name = "Mesh";
    scene->addObject(object);
    return PyUtils::toPyObject(object.get());
}

// The flag is a template argument, a pointer to a member of MeshRenderable, so each flag gets its
// own function and the property table needs no closure.
template <bool MeshRenderable::*Flag>
PyObject* getRenderFlag(PyObject* self, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    return object ? PyUtils::toPyObject(object->getRenderable().*Flag) : nullptr;
}

// The value is converted into a local first, so one that does not convert leaves the flag as it
// was.
template <bool MeshRenderable::*Flag>
int setRenderFlag(PyObject* self, PyObject* value, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    bool flag = false;
    if (!object || !PyUtils::fromPyObject(value, &flag))
        return -1;
    object->getRenderable().*Flag = flag;
    return 0;
}

PyObject* getFixMirrored(PyObject* self, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    return object ? PyUtils::toPyObject(object->fixMirroredTangents) : nullptr;
}

int setFixMirrored(PyObject* self, PyObject* value, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    bool flag = false;
    if (!object || !PyUtils::fromPyObject(value, &flag))
        return -1;
    object->fixMirroredTangents = flag;
    return 0;
}

PyObject* getTangentSpace(PyObject* self, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    if (!object)
        return nullptr;
    static const char* const kNames[] = {"Quorvane", "Mikk", "Maya", "3DS Max"};
    const int32_t mode = object->getRenderable().tangentMode;
    // Modes outside the table read as "Custom", which also keeps the array look-up in range.
    return PyUtils::toPyObject(mode >= 0 && mode < 4 ? kNames[mode] : "Custom");
}

// Text that names no mode is ignored and still counts as success, as is any text while the object
// has no mesh. With subdivision enabled the mode stays as it is and a warning is logged.
int setTangentSpace(PyObject* self, PyObject* value, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    std::string text;
    if (!object || !PyUtils::fromPyObject(value, &text))
        return -1;
    if (!object->getMesh() || text.empty())
        return 0;
    if (object->subdivision && object->subdivision->enabled) {
        Log::warning("NOTE: Changing tangent mode for subdiv meshes currently unsupported..");
        return 0;
    }
    // The index is the mode, in the same order as the names in getTangentSpace. Case is ignored,
    // so "MIKK" sets mode 1. Mode 3 is read as "3DS Max" but written as "3d studio max".
    static const char* const kWritten[] = {"quorvane", "mikk", "maya", "3d studio max"};
    for (int32_t mode = 0; mode < 4; ++mode)
        if (strcasecmp(text.c_str(), kWritten[mode]) == 0) {
            // The mode is kept in the renderable as well as handed to the object, because
            // getTangentSpace and setMesh read it from there.
            object->getRenderable().tangentMode = mode;
            object->assignTangentMode(mode);
        }
    return 0;
}

// ---- Subdivision settings ----

// Case-insensitive choice among `names`; -1 when none matches.
int32_t subdivisionChoice(const std::string& text, const char* const* names, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (strcasecmp(text.c_str(), names[i]) == 0)
            return i;
    return -1;
}

// The position of a name is the number stored in the descriptor, here and in the two tables below.
// Reordering them would change what existing values mean.
const char* const kSubdivisionModes[] = {"Catmull-Clark", "Regular", "PN Triangles"};
const char* const kSubdivisionWireframes[] = {"Isolines", "Polygons"};
const char* const kSubdivisionReductions[] = {"None", "Low", "Medium", "High"};
// Must stay the index of "PN Triangles" in kSubdivisionModes; the level accessors use it to choose
// their field.
constexpr uint32_t kSubdivisionPNMode = 2;

PyObject* getSubdivisionEnabled(PyObject* self, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    return object ? PyUtils::toPyObject(object->subdivision->enabled) : nullptr;
}

int setSubdivisionEnabled(PyObject* self, PyObject* value, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    bool flag = false;
    if (!object || !PyUtils::fromPyObject(value, &flag))
        return -1;
    // Stored before the handler runs, since the call passes only the object and the new value has
    // to be found in its descriptor. The other subdivision setters keep the same order.
    object->subdivision->enabled = flag;
    MeshSceneObject::onEnableSubDiv(nullptr, object);
    return 0;
}

// One property stands for two fields. In PN Triangles mode it reads the tessellation, otherwise
// the level, so switching the mode can change the number a script sees.
PyObject* getSubdivisionLevel(PyObject* self, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    if (!object)
        return nullptr;
    const MeshSubdivisionDescriptor& sd = *object->subdivision;
    return PyUtils::toPyObject(sd.mode == kSubdivisionPNMode ? sd.pnTessellation : sd.level);
}

int setSubdivisionLevel(PyObject* self, PyObject* value, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    int32_t level = 0;
    if (!object || !PyUtils::fromPyObject(value, &level))
        return -1;
    // Only the field of the current mode is written. With level 2 set in "Regular", writing 5 in
    // "PN Triangles" leaves the 2 in place, and it is read again after switching back. Scripts
    // should therefore set the mode before the level.
    MeshSubdivisionDescriptor& sd = *object->subdivision;
    (sd.mode == kSubdivisionPNMode ? sd.pnTessellation : sd.level) = level;
    MeshSceneObject::onChangeSubdivLevel(nullptr, object);
    return 0;
}

PyObject* getSubdivisionMode(PyObject* self, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    if (!object)
        return nullptr;
    const uint32_t mode = object->subdivision->mode;
    // A stored mode outside the table reads as "Catmull-Clark" and does not index past the array.
    return PyUtils::toPyObject(kSubdivisionModes[mode < 3 ? mode : 0]);
}

int setSubdivisionMode(PyObject* self, PyObject* value, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    std::string text;
    if (!object || !PyUtils::fromPyObject(value, &text))
        return -1;
    // A name that matches nothing gives -1 and keeps the old mode. No error is raised, and the
    // handler below runs either way.
    const int32_t mode = subdivisionChoice(text, kSubdivisionModes, 3);
    if (mode >= 0)
        object->subdivision->mode = (uint32_t)mode;
    MeshSceneObject::OnChangeSubdivMode(nullptr, object);
    return 0;
}

PyObject* getSubdivisionSharpenCorners(PyObject* self, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    return object ? PyUtils::toPyObject(object->subdivision->sharpenCorners) : nullptr;
}

int setSubdivisionSharpenCorners(PyObject* self, PyObject* value, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    bool flag = false;
    if (!object || !PyUtils::fromPyObject(value, &flag))
        return -1;
    object->subdivision->sharpenCorners = flag;
    MeshSceneObject::onUpdateSubDivMesh(nullptr, object);
    return 0;
}

PyObject* getSubdivisionSmoothing(PyObject* self, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    return object ? PyUtils::toPyObject(object->subdivision->pnSmoothing) : nullptr;
}

int setSubdivisionSmoothing(PyObject* self, PyObject* value, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    float smoothing = 0.0f;
    if (!object || !PyUtils::fromPyObject(value, &smoothing))
        return -1;
    // A NaN or a weight past the ends would bend the surface out of its control net.
    if (!(smoothing >= 0.0f && smoothing <= 1.0f)) {
        // The test above is a negated range check because comparisons with NaN are false: written
        // as two "outside" tests it would let NaN through. The ends 0 and 1 are accepted.
        PyErr_SetString(PyExc_ValueError, "subdivisionSmoothing must be a number from 0 to 1");
        return -1;
    }
    object->subdivision->pnSmoothing = smoothing;
    MeshSceneObject::onChangeSubdivSmoothing(nullptr, object);
    return 0;
}

PyObject* getSubdivisionWireframeMode(PyObject* self, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    // Only 1 reads as "Polygons"; any other stored number reads as "Isolines".
    return object ? PyUtils::toPyObject(kSubdivisionWireframes[object->subdivision->wireframeMode == 1 ? 1 : 0])
                  : nullptr;
}

int setSubdivisionWireframeMode(PyObject* self, PyObject* value, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    std::string text;
    if (!object || !PyUtils::fromPyObject(value, &text))
        return -1;
    // Unknown text leaves the mode alone, yet the subdivided mesh update is still requested.
    const int32_t mode = subdivisionChoice(text, kSubdivisionWireframes, 2);
    if (mode >= 0)
        object->subdivision->wireframeMode = (uint32_t)mode;
    MeshSceneObject::onUpdateSubDivMesh(nullptr, object);
    return 0;
}

PyObject* getSubdivisionGeometryReduction(PyObject* self, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    if (!object)
        return nullptr;
    // The field is signed, so both ends are checked; a value outside 0 to 3 reads as "None".
    const int32_t reduction = object->subdivision->reduction;
    return PyUtils::toPyObject(kSubdivisionReductions[reduction >= 0 && reduction < 4 ? reduction : 0]);
}

int setSubdivisionGeometryReduction(PyObject* self, PyObject* value, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    std::string text;
    if (!object || !PyUtils::fromPyObject(value, &text))
        return -1;
    // Case does not matter: "medium" stores 2. Unknown text keeps the present reduction without an
    // error.
    const int32_t reduction = subdivisionChoice(text, kSubdivisionReductions, 4);
    if (reduction >= 0)
        object->subdivision->reduction = reduction;
    MeshSceneObject::onUpdateSubDivMesh(nullptr, object);
    return 0;
}

// The wrapper shares the object's mesh, so assigning to its vertices or triangles writes into the
// very arrays the object holds. An object without a mesh gives None.
PyObject* getMesh(PyObject* self, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    return object ? PyUtils::toPyObject(object->getMesh()) : nullptr;
}

int setMesh(PyObject* self, PyObject* value, void*)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    if (!object)
        return -1;
    // CPython calls a setter with a null value for "del object.mesh", so this must come before the
    // type check, which reads the value.
    if (!value) {
        PyErr_SetString(PyExc_TypeError, "Cannot delete the attribute");
        return -1;
    }
    // Subclasses of qorv.Mesh pass too. They begin with the PyMesh layout, which makes the cast
    // below valid.
    if (!PyObject_TypeCheck(value, &PyMeshType)) {
        PyErr_SetString(PyExc_TypeError, "The attribute value must be a Mesh");
        return -1;
    }
    // The object's sub-meshes keep their ranges: setSubMesh clamps them to the new mesh.
    object->setMesh(reinterpret_cast<PyMesh*>(value)->mesh, object->getRenderable().tangentMode);
    return 0;
}

// A range [start, start + count) of the mesh's index array; false with ValueError set.
bool checkRange(const Mesh* mesh, uint32_t start, int64_t& count)
{
    if (!mesh) {
        PyUtils::raise(PyExc_ValueError, "No Mesh");
        return false;
    }
    const uint32_t total = mesh->indexCount;
    // A start equal to the total is refused as well, so a mesh without indices accepts no range at
    // all.
    if (start >= total) {
        PyUtils::raise(PyExc_ValueError, "Start Index out of Bounds");
        return false;
    }
    // A negative count means "to the end" and is written back for the caller: with 36 indices and
    // start 12, -1 becomes 24.
    if (count < 0)
        count = int64_t(total) - start;
    // The sum is formed in 64 bits, where two 32-bit numbers cannot wrap round to a small one.
    // With 36 indices, start 30 and count 12 give 42 and fail; a count of 0 passes.
    if (uint64_t(start) + uint64_t(count) > total) {
        PyUtils::raise(PyExc_ValueError, "Index Count out of Bounds");
        return false;
    }
    return true;
}

// Everything that can be refused is checked before the sub-mesh is created, so a bad range or
// material leaves the object without a stray child.
PyObject* addSubmesh(PyObject* self, PyObject* args)
{
    MeshSceneObject* object = resolveMeshAs<MeshSceneObject>(self);
    if (!object)
        return nullptr;
    const char* name = nullptr;
    PyObject* material = Py_None;
    int startIndex = 0;
    long long indexCount = -1;
    if (!PyArg_ParseTuple(args, "s|OiL", &name, &material, &startIndex, &indexCount))
        return nullptr;
    // checkRange takes its count by reference to int64_t, which on some platforms is a different
    // type from the long long that the "L" format fills, hence the copy.
    int64_t count = indexCount;
    // A negative start turns into a large unsigned number, -1 into 4294967295, and is refused by
    // the bounds test in checkRange.
    if (!checkRange(object->getMesh().get(), uint32_t(startIndex), count))
        return nullptr;
    // Without a material argument the sub-mesh draws with the scene's "Default".
    SmartReference<Material> chosen;
    // An argument that is no usable material ends the call with the error pyConvertMaterial
    // raised; it does not fall back to the default.
    if (material != Py_None) {
        chosen = pyConvertMaterial(material);
        if (!chosen)
            return nullptr;
    } else {
        chosen = object->scene->materials.create(nullptr, nullptr, true);
    }
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(object->scene));
    sub->name = name;
    sub->setMaterial(chosen, false);
    object->addChild(sub.get(), false);
    // A triangle has three indices but three edges of two indices each, so in a plain wireframe
    // its lines start at twice the offset and take twice the count. Start 6 and count 3 map to
    // wireframe start 12 and count 6.
    sub->setSubMesh(chosen, uint32_t(startIndex), uint32_t(count), 2 * uint32_t(startIndex), 2 * uint32_t(count));
    return PyUtils::toPyObject(sub.get());
}

PyGetSetDef sMeshObjectGetSet[] = {
    {"castShadows", &getRenderFlag<&MeshRenderable::castShadows>, &setRenderFlag<&MeshRenderable::castShadows>,
     "castShadows: bool\n\nWhether the mesh casts shadows.", nullptr},
    {"cullBackFaces", &getRenderFlag<&MeshRenderable::cullBackFaces>, &setRenderFlag<&MeshRenderable::cullBackFaces>,
     "cullBackFaces: bool\n\nWhether back faces are culled.", nullptr},
    {"tangentSpace", &getTangentSpace, &setTangentSpace,
     "tangentSpace: str\n\n\"Quorvane\", \"Mikk\", \"Maya\", \"3DS Max\" or \"Custom\"; written as \"3d studio max\" for the last.", nullptr},
    {"fixMirroredTangents", &getFixMirrored, &setFixMirrored, "fixMirroredTangents: bool\n\nWhether mirrored tangents are fixed.", nullptr},
    {"subdivisionEnabled", &getSubdivisionEnabled, &setSubdivisionEnabled,
     "subdivisionEnabled: bool\n\nWhether the mesh is shown subdivided.", nullptr},
    {"subdivisionLevel", &getSubdivisionLevel, &setSubdivisionLevel,
     "subdivisionLevel: int\n\nThe subdivision level (the tessellation level in the PN Triangles mode).", nullptr},
    {"subdivisionMode", &getSubdivisionMode, &setSubdivisionMode,
     "subdivisionMode: str\n\n\"Catmull-Clark\", \"Regular\" or \"PN Triangles\".", nullptr},
    {"subdivisionSharpenCorners", &getSubdivisionSharpenCorners, &setSubdivisionSharpenCorners,
     "subdivisionSharpenCorners: bool\n\nWhether open corners keep their place.", nullptr},
    {"subdivisionSmoothing", &getSubdivisionSmoothing, &setSubdivisionSmoothing,
     "subdivisionSmoothing: float\n\nThe PN-triangle smoothing, 0 to 1.", nullptr},
    {"subdivisionWireframeMode", &getSubdivisionWireframeMode, &setSubdivisionWireframeMode,
     "subdivisionWireframeMode: str\n\n\"Isolines\" or \"Polygons\".", nullptr},
    {"subdivisionGeometryReduction", &getSubdivisionGeometryReduction, &setSubdivisionGeometryReduction,
     "subdivisionGeometryReduction: str\n\n\"None\", \"Low\", \"Medium\" or \"High\".", nullptr},
    {"mesh", &getMesh, &setMesh, "mesh: qorv.Mesh\n\nThe object's mesh, shared; assigning one rebuilds the object.", nullptr},
    {"invisibleToCamera", &getRenderFlag<&MeshRenderable::invisibleToCamera>,
     &setRenderFlag<&MeshRenderable::invisibleToCamera>, "invisibleToCamera: bool\n\nHidden from the camera but still in shadows and reflections.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// METH_VARARGS alone means positional arguments only; CPython refuses a call that uses the names
// shown in the doc text as keywords.
PyMethodDef sMeshObjectMethods[] = {
    {"addSubmesh", &addSubmesh, METH_VARARGS,
     "addSubmesh(name: str, material: qorv.Material = None, startIndex: int = 0, indexCount: int = -1)\n\n"
     "Adds a sub-mesh drawing a range of the mesh's triangle indices."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- qorv.SubMeshObject ----

PyObject* getStart(PyObject* self, void*)
{
    SubMeshSceneObject* sub = resolveMeshAs<SubMeshSceneObject>(self);
    return sub ? PyUtils::toPyObject(sub->getIndexRange().firstIndex) : nullptr;
}

PyObject* getCount(PyObject* self, void*)
{
    SubMeshSceneObject* sub = resolveMeshAs<SubMeshSceneObject>(self);
    return sub ? PyUtils::toPyObject(sub->getIndexRange().indexCount) : nullptr;
}

// New ranges obey the bounds addSubmesh checks, so no range reaches past the mesh.
int setRange(PyObject* self, PyObject* value, bool start)
{
    SubMeshSceneObject* sub = resolveMeshAs<SubMeshSceneObject>(self);
    uint32_t number = 0;
    if (!sub || !PyUtils::fromPyObject(value, &number))
        return -1;
    // Starts from the current range and replaces one half of it, keeping the wireframe numbers at
    // twice the triangle ones as addSubmesh does.
    SubMeshIndexRange range = sub->getIndexRange();
    if (start) {
        range.firstIndex = number;
        range.firstWireframeIndex = 2 * number;
    } else {
        range.indexCount = number;
        range.wireframeIndexCount = 2 * number;
    }
    // The count comes from an unsigned field, so it is never negative here and the "to the end"
    // shortcut of addSubmesh does not apply.
    int64_t count = range.indexCount;
    // The new half is tested together with the old other half, so the order of two assignments
    // matters. On a 36-index mesh with range 0 to 36, setting startIndex to 12 first fails because
    // 12 + 36 > 36; setting indexCount to 24 first makes both succeed.
    if (!checkRange(sub->getMesh(), range.firstIndex, count))
        return -1;
    // setSubMesh takes material and range together, so the present material is passed back in to
    // keep it.
    sub->setSubMesh(SmartReference<Material>(sub->getMaterial()), range.firstIndex, range.indexCount,
                    range.firstWireframeIndex, range.wireframeIndexCount);
    return 0;
}

int setStart(PyObject* self, PyObject* value, void*) { return setRange(self, value, true); }

PyObject* getSubMeshMaterial(PyObject* self, void*)
{
    SubMeshSceneObject* sub = resolveMeshAs<SubMeshSceneObject>(self);
    return sub ? pyWrapMaterial(sub->getMaterial()) : nullptr;
}

// Takes a qorv.Material only. None is refused, although the getter returns it for a sub-mesh
// without a material.
int setSubMeshMaterial(PyObject* self, PyObject* value, void*)
{
    SubMeshSceneObject* sub = resolveMeshAs<SubMeshSceneObject>(self);
    Material* material = sub ? pyConvertMaterial(value) : nullptr;
    if (!material)
        return -1;
    sub->setMaterial(SmartReference<Material>(material), false);
    return 0;
}
int setCount(PyObject* self, PyObject* value, void*) { return setRange(self, value, false); }

PyGetSetDef sSubMeshGetSet[] = {
    {"startIndex", &getStart, &setStart, "startIndex: int\n\nThe first triangle index the sub-mesh draws.", nullptr},
    {"indexCount", &getCount, &setCount, "indexCount: int\n\nHow many triangle indices the sub-mesh draws.", nullptr},
    {"material", &getSubMeshMaterial, &setSubMeshMaterial, "material: qorv.Material\n\nThe sub-mesh's material, None when it has none.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Derives from the transform object type and adds the mesh properties, addSubmesh and a
// constructor that puts the new object into the open scene.
PyTypeObject makeMeshObjectType()
{
    PyTypeObject type = PyUtils::sceneObjectType<MeshWrapper>("qorv.MeshObject", "Mesh Object", &PyTransformObjectType);
    // Comparison and the refused hash come from the base type.
    type.tp_getset = sMeshObjectGetSet;
    type.tp_methods = sMeshObjectMethods;
    type.tp_new = &newMeshObject;
    return type;
}

PyTypeObject makeSubMeshType()
{
    PyTypeObject type = PyUtils::sceneObjectType<MeshWrapper>("qorv.SubMeshObject", "Sub Mesh Object", &PySceneObjectType);
    // Added to the flags that sceneObjectType has set, not put in their place. For an abstract
    // type object.__new__ refuses to make an instance; scripts get sub-meshes from addSubmesh,
    // which ties each one to a parent and a checked range.
    type.tp_flags |= Py_TPFLAGS_IS_ABSTRACT;
    type.tp_getset = sSubMeshGetSet;
    return type;
}

}  // namespace

PyTypeObject PyMeshObjectType = makeMeshObjectType();
PyTypeObject PySubMeshObjectType = makeSubMeshType();

}  // namespace qorv
