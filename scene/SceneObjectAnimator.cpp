#include "scene/SceneObjectAnimator.h"

#include "anim/ImportedAnimationSet.h"
#include "scene/HairSceneObject.h"
#include "scene/SceneObject.h"

namespace qorv {

namespace {

SceneObjectAnimator::ImportedAnimationHolder sHolder;

const ImportedAnimationSet* animationSetOf(const SceneObject* holder)
{
    return holder && sHolder.animationSetOf ? sHolder.animationSetOf(holder) : nullptr;
}

}  // namespace

void SceneObjectAnimator::setImportedAnimationHolder(const ImportedAnimationHolder& holder)
{
    sHolder = holder;
}

SceneObjectAnimator::SceneObjectAnimator(SceneObject* owner) : owner(owner)
{
    editableGroup = properties.registerPropertyGroup("Editable Properties");
    properties.registerAnimatedProperty("Visible", visible, editableGroup, "Visible");
}

void SceneObjectAnimator::setCurrentTime(float time, bool)
{
    currentTime = time;
    if (owner && owner->getType() == HairSceneObject::kType)
        static_cast<HairSceneObject*>(owner)->generateGeometry();
}

SceneObject* SceneObjectAnimator::getRootExternalSceneObject() const
{
    if (!sHolder.animationSetOf)
        return nullptr;
    for (SceneObject* o = owner; o; o = o->parent)
        if (o->getType() == sHolder.type)
            return o;
    return nullptr;
}

bool SceneObjectAnimator::linkToExternalAnimationData(uint32_t objectIndex)
{
    const bool wasLinked = linked;
    linked = false;
    SceneObject* root = getRootExternalSceneObject();
    const ImportedAnimationSet* set = animationSetOf(root);
    const ImportedAnimation* first = set ? set->getAnimation(0) : nullptr;
    if (!first || objectIndex >= first->objects.size()) {
        // The worlds below were made with the animation matrix.
        if (wasLinked && owner)
            owner->invalidateWorldTransforms();
        return false;
    }
    linked = true;
    linkIndex = objectIndex;
    // Row-major with column vectors in the set; our matrices are stored column by column.
    const size_t cached = objectIndex;  // frame 0
    double world[16];
    if (cached < first->worldCache.size()) {
        for (int k = 0; k < 16; ++k)
            world[k] = first->worldCache[cached][k];
    } else {
        first->evaluateWorldTransformDoubleAtFrame(objectIndex, 0, world);
        world[3] *= set->scale;
        world[7] *= set->scale;
        world[11] *= set->scale;
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            animationMatrix.m[c * 4 + r] = float(world[r * 4 + c]);
    if (owner)
        owner->invalidateWorldTransforms();
    return true;
}

void SceneObjectAnimator::verifyLinkToExternalAnimationData()
{
    SceneObject* root = getRootExternalSceneObject();
    const ImportedAnimationSet* set = animationSetOf(root);
    const ImportedAnimation* first = set ? set->getAnimation(0) : nullptr;
    if (linked && (!first || linkIndex >= first->objects.size())) {
        linked = false;
        if (owner)
            owner->invalidateWorldTransforms();
    }
}

const KeyFrameSequence* SceneObjectAnimator::findImportedAnimatedProperty(const char* name) const
{
    if (!linked || !name)
        return nullptr;
    const SceneObject* root = getRootExternalSceneObject();
    const ImportedAnimationSet* set = animationSetOf(root);
    const ImportedAnimation* first = set ? set->getAnimation(0) : nullptr;
    // Checked here: the record lookup warns about an index it lacks, and a record that
    // went away since the link is no error.
    if (!first || linkIndex >= first->objects.size())
        return nullptr;
    return first->objects[linkIndex].findCustomProperty(name);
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
