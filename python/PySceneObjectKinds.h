#pragma once

// Typed access to a wrapped scene object, and new objects of one kind placed under
// the open scene's root: shared by the bindings of the environment, backdrop and
// external-model objects.

#include "python/PyUtils.h"
#include "scene/Editor.h"
#include "scene/Scene.h"

namespace qorv::pykinds {

// The wrapped object as T, or null with ReferenceError raised when it is gone or of
// another kind.
template <typename T>
T* sceneObjectAs(PyObject* self)
{
    return static_cast<T*>(PyUtils::getSceneObjectOfType(self, T::kType));
}

// A new object of the kind, named, under the scene root; its wrapper.
template <typename T>
PyObject* newSceneObjectUnderRoot(const char* name)
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene)
        return PyUtils::raise(PyExc_RuntimeError, "There is no open scene");
    SmartReference<SceneObject> object(new T(scene));
    object->name = name;
    scene->addObject(object);
    return PyUtils::toPyObject(object.get());
}

}  // namespace qorv::pykinds
