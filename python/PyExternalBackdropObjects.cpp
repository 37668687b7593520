// The external model and backdrop objects from a script: qorv.ExternalObject and
// qorv.BackdropObject. A model or image path that does not load raises nothing; the
// loaders say why in the log and the object keeps what it had.
#include "python/PySceneObjectKinds.h"
#include "python/PyUtils.h"

#include "image/texture/TextureResource.h"
#include "io/ExternalSceneObject.h"
#include "rux/src/TextureDesc.h"
#include "scene/BackdropSceneObject.h"
#include "scene/Editor.h"
#include "scene/Scene.h"

namespace qorv {

namespace {

// ---- qorv.ExternalObject ----

PyObject* getExternalPath(PyObject* self, void*)
{
    // A null result means the wrapper gave no usable object. Returning nullptr from a getter, or
    // -1 from a setter, is how Python is told that the access failed.
    ExternalSceneObject* external = pykinds::sceneObjectAs<ExternalSceneObject>(self);
    return external ? PyUtils::toPyObject(external->path.c_str()) : nullptr;
}

// The value is converted before the object is touched, so a value of the wrong type leaves the
// current model in place.
int setExternalPath(PyObject* self, PyObject* value, void*)
{
    ExternalSceneObject* external = pykinds::sceneObjectAs<ExternalSceneObject>(self);
    std::string path;
    if (!external || !PyUtils::fromPyObject(value, &path))
        return -1;
    // Holds a reference for the length of the call, so the object cannot be destroyed while
    // replaceModel is still working on it.
    SmartReference<ExternalSceneObject> keep(external);
    external->replaceModel(PyUtils::scriptPath(path.c_str()), true);
    return 0;
}

// Python reads the table up to the entry with a null name, so new attributes go above that last
// row.
PyGetSetDef sExternalGetSet[] = {
    {"path", &getExternalPath, &setExternalPath,
     "path: str\n\nThe model file. Setting it loads that file in place of the current model.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The constructor's arguments are ignored. The new object goes under the scene root with the name
// "Mesh", and its model is loaded later by setting path.
PyObject* newExternal(PyTypeObject*, PyObject*, PyObject*)
{
    return pykinds::newSceneObjectUnderRoot<ExternalSceneObject>("Mesh");
}

// ---- qorv.BackdropObject ----

PyObject* getBackdropPath(PyObject* self, void*)
{
    BackdropSceneObject* backdrop = pykinds::sceneObjectAs<BackdropSceneObject>(self);
    if (!backdrop)
        return nullptr;
    // The path is not stored separately: what is read back is the name of the texture resource in
    // use. After a load that failed it is therefore still the earlier image's name.
    const TextureResource* image = backdrop->backdrop.image.get();
    return PyUtils::toPyObject(image ? image->getName() : "");
}

int setBackdropPath(PyObject* self, PyObject* value, void*)
{
    BackdropSceneObject* backdrop = pykinds::sceneObjectAs<BackdropSceneObject>(self);
    std::string path;
    if (!backdrop || !PyUtils::fromPyObject(value, &path))
        return -1;
    // An empty string counts as success and keeps the current image, so assigning "" does not
    // remove the backdrop.
    if (path.empty())
        return 0;
    // The registered resource of that path, or a new load; the image's own size replaces
    // the 1 by 1 placeholder description.
    SmartReference<Resource> resource =
        TextureResource::create(PyUtils::scriptPath(path.c_str()).c_str(), rux::TextureDesc(), 0, true);
    // create returns a general Resource, and the static_cast below checks nothing itself. The type
    // has to be compared first, or a resource of another kind would be used as a texture.
    if (!resource || resource->getType() != TextureResource::kType)
        return 0;
    backdrop->backdrop.image = SmartReference<TextureResource>(static_cast<TextureResource*>(resource.get()));
    return 0;
}

PyObject* getBackdropAlpha(PyObject* self, void*)
{
    BackdropSceneObject* backdrop = pykinds::sceneObjectAs<BackdropSceneObject>(self);
    return backdrop ? PyUtils::toPyObject(backdrop->backdrop.alpha) : nullptr;
}

// The number is stored as given; no range is applied here. A failed conversion returns before the
// assignment, so the old opacity stays.
int setBackdropAlpha(PyObject* self, PyObject* value, void*)
{
    BackdropSceneObject* backdrop = pykinds::sceneObjectAs<BackdropSceneObject>(self);
    float alpha = 0.0f;
    if (!backdrop || !PyUtils::fromPyObject(value, &alpha))
        return -1;
    backdrop->backdrop.alpha = alpha;
    return 0;
}

PyObject* getBackdropUseAlpha(PyObject* self, void*)
{
    BackdropSceneObject* backdrop = pykinds::sceneObjectAs<BackdropSceneObject>(self);
    return backdrop ? PyUtils::toPyObject(backdrop->backdrop.alphaEnabled) : nullptr;
}

// Only alphaEnabled changes. The opacity in alpha keeps its value, so turning this off and on
// again loses nothing.
int setBackdropUseAlpha(PyObject* self, PyObject* value, void*)
{
    BackdropSceneObject* backdrop = pykinds::sceneObjectAs<BackdropSceneObject>(self);
    bool enabled = false;
    if (!backdrop || !PyUtils::fromPyObject(value, &enabled))
        return -1;
    backdrop->backdrop.alphaEnabled = enabled;
    return 0;
}

PyGetSetDef sBackdropGetSet[] = {
    {"path", &getBackdropPath, &setBackdropPath,
     "path: str\n\nThe backdrop image file; \"\" without one. A file that does not load changes nothing.", nullptr},
    {"alpha", &getBackdropAlpha, &setBackdropAlpha, "alpha: float\n\nThe backdrop's opacity.", nullptr},
    {"useAlpha", &getBackdropUseAlpha, &setBackdropUseAlpha,
     "useAlpha: bool\n\nWhether the image's own alpha channel is used.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Made under the scene root like the other script-made objects, so the wrapper it
// returns can be used.
PyObject* newBackdrop(PyTypeObject*, PyObject*, PyObject*)
{
    return pykinds::newSceneObjectUnderRoot<BackdropSceneObject>("Backdrop");
}

// The type is built in a local and returned by value, so it may point only at things that outlive
// the call, such as the static attribute table. Its base is PyTransformObjectType, which gives
// scripts the transform attributes as well.
PyTypeObject makeExternalType()
{
    PyTypeObject type =
        PyUtils::sceneObjectType<PySceneObjectWrapper>("qorv.ExternalObject", "External Object", &PyTransformObjectType);
    type.tp_getset = sExternalGetSet;
    type.tp_new = &newExternal;
    return type;
}

// Built like the external type, but directly on PySceneObjectType, so a backdrop does not inherit
// what PyTransformObjectType adds.
PyTypeObject makeBackdropType()
{
    PyTypeObject type =
        PyUtils::sceneObjectType<PySceneObjectWrapper>("qorv.BackdropObject", "Backdrop Object", &PySceneObjectType);
    type.tp_getset = sBackdropGetSet;
    type.tp_new = &newBackdrop;
    return type;
}

}  // namespace

// Both types are filled in during static initialisation. CPython requires PyType_Ready on such a
// type before it is used.
PyTypeObject PyExternalObjectType = makeExternalType();
PyTypeObject PyBackdropObjectType = makeBackdropType();

}  // namespace qorv
