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

LightSceneObject::LightSceneObject(Scene* scene) : TransformSceneObject(scene)
{
    if (scene)
        scene->addLight(&light);
}

LightSceneObject::~LightSceneObject()
{
    if (scene)
        scene->removeLight(&light);
}

void LightSceneObject::hideChanged()
{
    if (!scene)
        return;
    if (hidden)
        scene->removeLight(&light);
    else
        scene->addLight(&light);
}

void LightSceneObject::transformChanged()
{
    const matrix world = getWorldTransform();
    light.transform = world;
}

}  // namespace qorv
