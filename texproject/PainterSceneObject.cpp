#include "texproject/PainterSceneObject.h"

#include "scene/SceneObjectTypes.h"

namespace qorv {

void registerPainterSceneObjectType()
{
    // A read object is made as the scene file always made it: not a new project.
    SceneObjectTypes::registerType(PainterSceneObject::kType, [](Scene* scene) {
        return SmartReference<SceneObject>(new PainterSceneObject(scene, false));
    });
}

}  // namespace qorv
