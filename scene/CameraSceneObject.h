#pragma once

// The camera scene object ("CAMO"). Stand-in until the camera subsystem arrives: a
// view, a look-at target, and the camera track's block. Its transform stays out of
// the main undo history (it travels in the camera track as "SOSub").

#include "render/SceneRenderTypes.h"
#include "scene/TransformSceneObject.h"

namespace qorv {

class CameraSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("CAMO");
    explicit CameraSceneObject(Scene* scene) : TransformSceneObject(scene) {}
    ~CameraSceneObject() override;

    uint32_t getType() const override { return kType; }
    bool transformInMainHistory() const override { return false; }
    void writeHistoryExtra(Serializer& serializer) const override;
    void readHistoryExtra(Serializer& serializer) override;

    // The view as the object's world transform places it.
    View getView() const;
    // Kept by id, so a target never stays alive (or closes a cycle) through the camera.
    SmartReference<SceneObject> getLookAtTargetObject() const;
    void setLookAtTarget(SceneObject* target, bool) { lookAtTargetId = target ? target->id : 0; }

    // Sets the vertical field of view a lens of this focal length (mm) gives on a
    // 24 mm high film gate; lengths that are not positive are ignored.
    void setFocalLength(float millimetres);

    float fieldOfView = 45.0f;  // vertical, degrees
    float orthographicScale = 1.0f;
    int32_t dofMode = 0;              // 1: depth of field on
    float dofFocusDistance = 0.0f;
    float dofAutoFocusDistance = 0.0f;
    float dofRotation = 0.0f;         // aperture rotation, degrees
    uint64_t lookAtTargetId = 0;
};

}  // namespace qorv
