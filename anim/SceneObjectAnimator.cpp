/*
 * Registers an animated visibility flag for a scene object and answers transform queries with the
 * owner's current matrices whatever the time asked for; a null owner yields a default-constructed
 * matrix.
 */
#include "anim/SceneObjectAnimator.h"

#include "scene/SceneObject.h"

namespace qorv {

SceneObjectAnimator::SceneObjectAnimator(SceneObject* owner) : owner(owner)
{
    editableGroup = properties.registerPropertyGroup("Editable Properties");
    properties.registerAnimatedProperty("Visible", visible, editableGroup, "Visible");
}

matrix SceneObjectAnimator::getLocalTransformAtTime(float) const
{
    return owner ? owner->getLocalTransform() : matrix();
}

matrix SceneObjectAnimator::getWorldTransformAtTime(float) const
{
    return owner ? owner->getWorldTransform() : matrix();
}

}  // namespace qorv
