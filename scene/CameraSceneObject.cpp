#include "scene/CameraSceneObject.h"

#include "core/SerializerWrite.h"
#include "scene/FindBlock.h"
#include "scene/Scene.h"

namespace qorv {

CameraSceneObject::~CameraSceneObject()
{
    if (scene && scene->camera == this)
        scene->camera = nullptr;
}

void CameraSceneObject::writeHistoryExtra(Serializer& serializer) const
{
    SceneObject::writeHistoryExtra(serializer);
    if (serializer.hint != Serializer::HintSecondaryHistoryA)
        return;
    WriteBlock block("CamSOSUB", serializer);
    block.write("camFOV", fieldOfView);
    block.write("camOsca", orthographicScale);
    block.commit();
}

void CameraSceneObject::readHistoryExtra(Serializer& serializer)
{
    SceneObject::readHistoryExtra(serializer);
    if (serializer.hint != Serializer::HintSecondaryHistoryA)
        return;
    FindBlock block("CamSOSUB", serializer);
    block.read("camFOV", &fieldOfView);
    block.read("camOsca", &orthographicScale);
}

SmartReference<SceneObject> CameraSceneObject::getLookAtTargetObject() const
{
    return scene ? scene->findObjectByID(lookAtTargetId) : nullptr;
}

View CameraSceneObject::getView() const
{
    View view;
    view.transform = getWorldTransform();
    return view;
}

}  // namespace qorv
