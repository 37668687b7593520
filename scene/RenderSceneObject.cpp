#include "scene/RenderSceneObject.h"

#include "core/SerializerWrite.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/FindBlock.h"
#include "scene/Scene.h"

namespace qorv {

RenderSceneObject::RenderSceneObject(Scene* scene) : SceneObject(scene) { flags |= FlagFixed | FlagNoCopy; }

RenderSceneObject::~RenderSceneObject()
{
    if (scene && scene->render == this)
        scene->render = nullptr;
}

void RenderSceneObject::refreshCameraList()
{
    cameraNames.clear();
    if (!scene)
        return;
    std::vector<SceneObject*> cameras;
    scene->findObjectsByType(cameras, CameraSceneObject::kType);
    for (const SceneObject* camera : cameras)
        cameraNames.push_back(camera->name);
}

void RenderSceneObject::writeHistoryExtra(Serializer& serializer) const
{
    if (serializer.hint != Serializer::HintSecondaryHistoryA)
        return;
    SceneObject::writeHistoryExtra(serializer);
    WriteBlock block("RenSOSUB", serializer);
    block.write("rmode", settings.renderMode);
    block.commit();
}

void RenderSceneObject::readHistoryExtra(Serializer& serializer)
{
    if (serializer.hint != Serializer::HintSecondaryHistoryA)
        return;
    SceneObject::readHistoryExtra(serializer);
    FindBlock block("RenSOSUB", serializer);
    block.read("rmode", &settings.renderMode);
}

}  // namespace qorv
