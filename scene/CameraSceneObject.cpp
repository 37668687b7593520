/*
 * Carries the camera's lens and depth of field through the camera track, turns a focal length into
 * a vertical angle, and supplies the view and look-at target. The track's values share one block,
 * written and read under the same hint; under other hints both methods stop after the base class.
 */
#include "scene/CameraSceneObject.h"

#include "core/SerializerWrite.h"
#include "scene/FindBlock.h"
#include "scene/Scene.h"

#include <cmath>

namespace qorv {

CameraSceneObject::~CameraSceneObject()
{
    // The comparison spares a camera that has since taken this one's place in the scene.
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
    block.write("dofMode", dofMode);
    block.write("dofFdist", dofFocusDistance);
    block.write("dofRot", dofRotation);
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
    block.read("dofMode", &dofMode);
    block.read("dofFdist", &dofFocusDistance);
    block.read("dofRot", &dofRotation);
}

void CameraSceneObject::setFocalLength(float millimetres)
{
    constexpr float kFilmHeight = 24.0f;
    // NaN fails the comparison, so the negation refuses it too.
    if (!(millimetres > 0.0f) || !std::isfinite(millimetres))
        return;
    // A 50 mm lens gives 2 * atan(12 / 50), about 26.99 degrees.
    fieldOfView = 2.0f * std::atan(0.5f * kFilmHeight / millimetres) * (180.0f / 3.14159265358979f);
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
