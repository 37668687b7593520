/*
 * Keeps the scene's light and fog lists in step with the scene objects. Each object registers the
 * address of its own member, so its destructor has to take that address out before the member is
 * gone. In between, hideChanged() adds or removes the entry.
 */
#include "scene/EnvironmentSceneObjects.h"

#include "scene/Scene.h"

#include <map>

namespace qorv {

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
    // The light carries its own copy of the world matrix, and the fog passes take the light's
    // direction from that copy.
    const matrix world = getWorldTransform();
    light.transform = world;
}

FogSceneObject::FogSceneObject(Scene* scene) : TransformSceneObject(scene)
{
    if (scene)
        scene->addFog(&fog);
}

FogSceneObject::~FogSceneObject()
{
    if (scene)
        scene->removeFog(&fog);
}

void FogSceneObject::hideChanged()
{
    if (!scene)
        return;
    if (hidden)
        scene->removeFog(&fog);
    else
        scene->addFog(&fog);
}

}  // namespace qorv
