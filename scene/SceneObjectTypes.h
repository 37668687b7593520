#pragma once

// The scene-object kinds that libraries above the scene model define (the external
// model, the texture-project object, the bakers). Each library registers a factory for
// its four-character type code at start-up; Scene::allocateObjectByType asks here for
// every code the scene model does not know itself. A code nobody registered makes no
// object, so a file holding one reads it as an unknown object, as before.
//
// Register before the first scene is read. Main thread only.

#include "core/SmartReference.h"

#include <cstdint>

namespace qorv {

class Scene;
class SceneObject;

namespace SceneObjectTypes {

using Factory = SmartReference<SceneObject> (*)(Scene* scene);

// Makes `factory` the maker of `type`'s objects (replacing an earlier one); null
// removes it.
void registerType(uint32_t type, Factory factory);
// A new object of the registered kind, or null when none is registered for type.
SmartReference<SceneObject> create(uint32_t type, Scene* scene);

}  // namespace SceneObjectTypes

}  // namespace qorv
