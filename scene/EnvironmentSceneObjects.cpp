#include "scene/EnvironmentSceneObjects.h"

#include "scene/Scene.h"

#include <map>

namespace qorv {

SkyBoxSceneObject::SkyBoxSceneObject(Scene* scene) : SceneObject(scene) { flags |= FlagExclusiveVisible; }

SkyBoxSceneObject::~SkyBoxSceneObject()
{
    if (scene && scene->sky == this)
        scene->sky = nullptr;
}

void SkyBoxSceneObject::setSkyBox(SkyBoxResource* newResource, bool)
{
    resource = newResource;
    if (scene && scene->sky == this)
        scene->activeSkyResource = resource;
}

void SkyBoxSceneObject::hideChanged()
{
    if (!scene)
        return;
    if (!hidden) {
        scene->sky = this;
        if (resource)
            scene->activeSkyResource = resource;
    }
}

}  // namespace qorv
