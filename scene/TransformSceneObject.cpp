/*
 * Keeps an object's placement as translation, rotation and scale components and announces each
 * change to the hierarchy. The setters share one order: store the component first, then call
 * notifyTransformHierarchy, so whoever reacts finds the new value. The constructor registers the
 * same components with the animator, so animation and setters work on one shared state. Camera
 * targeting and pivot edits build on this through the scene and the animator.
 */
#include "scene/TransformSceneObject.h"

#include "scene/camera/CameraSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"

namespace qorv {

TransformSceneObject::TransformSceneObject(Scene* scene) : SceneObject(scene)
{
    flags |= FlagGizmoMovable;
    // The animator is used straight after the base constructor, so SceneObject has to have set it
    // by then.
    AnimatedPropertySet& set = animator->properties;
    const int32_t group = set.registerPropertyGroup("Transform");
    SceneTransform::Components& c = localTransform.components;
    set.registerAnimatedProperty("Translation X", c.translation.x, group, nullptr);
    set.registerAnimatedProperty("Translation Y", c.translation.y, group, nullptr);
    set.registerAnimatedProperty("Translation Z", c.translation.z, group, nullptr);
    set.registerAnimatedProperty("Rotation X", c.rotation.x, group, nullptr);
    set.registerAnimatedProperty("Rotation Y", c.rotation.y, group, nullptr);
    set.registerAnimatedProperty("Rotation Z", c.rotation.z, group, nullptr);
    set.registerAnimatedProperty("Scale X", c.scale.x, group, nullptr);
    set.registerAnimatedProperty("Scale Y", c.scale.y, group, nullptr);
    set.registerAnimatedProperty("Scale Z", c.scale.z, group, nullptr);
}

void TransformSceneObject::setPosition(const vec4& v)
{
    localTransform.components.translation = vec3(v.x, v.y, v.z);
    notifyTransformHierarchy();
}

void TransformSceneObject::setEulerRotation(const vec4& v)
{
    localTransform.components.rotation = vec3(v.x, v.y, v.z);
    notifyTransformHierarchy();
}

void TransformSceneObject::setScale(const vec4& v)
{
    localTransform.components.scale = vec3(v.x, v.y, v.z);
    notifyTransformHierarchy();
}

vec4 TransformSceneObject::getPosition() const { return vec4(localTransform.components.translation, 1.0f); }
vec4 TransformSceneObject::getEulerRotation() const { return vec4(localTransform.components.rotation, 0.0f); }
vec4 TransformSceneObject::getScale() const { return vec4(localTransform.components.scale, 0.0f); }

void TransformSceneObject::onToggleSetCameraTarget()
{
    if (!scene)
        return;
    std::vector<SceneObject*> cameras;
    scene->findObjectsByType(cameras, CameraSceneObject::kType);
    for (SceneObject* o : cameras) {
        // The search was by kType, which is what makes this cast valid.
        auto* camera = static_cast<CameraSceneObject*>(o);
        if (setCameraTarget)
            camera->setLookAtTarget(this, true);
        else if (camera->getLookAtTargetObject().get() == this)
            camera->setLookAtTarget(nullptr, false);
    }
}

void TransformSceneObject::onEditPivot()
{
    // Still the matrix of the previous pivot: the cache is rebuilt only when asked.
    const matrix before = localTransform.getCachedMatrix();
    // `before` is a copy, so the old placement survives this notification and can be put back
    // under the new pivot.
    notifyTransformHierarchy();
    setLocalTransform(before);
    // The animator has the last word: its transform for the current time replaces the one just
    // restored.
    setLocalTransform(animator->getLocalTransformAtTime(animator->getCurrentTime()));
}

}  // namespace qorv
