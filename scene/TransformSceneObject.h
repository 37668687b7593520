#pragma once

// The base of every object the user places in space (cameras, lights, meshes,
// groups, ...): the gizmo may move it, and its nine transform components are
// registered as animated properties in the group "Transform". The components travel
// in the base "SObject" block; the class writes no block of its own.

#include "scene/SceneObject.h"

namespace qorv {

class TransformSceneObject : public SceneObject {
public:
    explicit TransformSceneObject(Scene* scene);

    // Store x, y, z (w ignored) and notify the object and its descendants.
    void setPosition(const vec4& v);
    void setEulerRotation(const vec4& v);
    void setScale(const vec4& v);
    // w is 1 for the position, 0 for rotation and scale.
    vec4 getPosition() const;
    vec4 getEulerRotation() const;
    vec4 getScale() const;

    // The panel's "Camera Target" toggle after it stored the new state in
    // setCameraTarget: on, every camera looks at this object; off, the cameras that
    // look at it stop (cameras following another object keep their target).
    void onToggleSetCameraTarget();

    // The panel's pivot edit after a new pivot was written into the components: the
    // object stays where it was and only its pivot moves.
    void onEditPivot();

    // The "Transform" panel: position, scale, rotation and pivot of every selected
    // transform object, and the camera-target switch of the first.
    void placeGUI(AutoWindow* window) override;
    void placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection) override;
};

// A group: a transform object with its own type code and nothing else.
class GroupSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("GRPO");
    using TransformSceneObject::TransformSceneObject;
    uint32_t getType() const override { return kType; }
};

}  // namespace qorv
