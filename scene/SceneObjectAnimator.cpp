#include "scene/SceneObjectAnimator.h"

#include "anim/ImportedAnimationSet.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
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

void SceneObjectAnimator::write(Serializer& serializer) const
{
    {
        WriteBlock block("AnimCtl", serializer);
        block.write("fbxLoad", uint8_t(linked ? 1 : 0));
        block.write("anmPrtID", linkIndex);
        block.commit();
    }
    properties.write(serializer);
}

void SceneObjectAnimator::read(Serializer& serializer)
{
    // Peeked: objects stored before their animation was stored give no block of what follows.
    if (!serializer.nextBlockIs("AnimCtl"))
        return;
    uint8_t storedLink = 0;
    uint32_t part = linkIndex;
    {
        ReadBlock block("AnimCtl", serializer);
        block.read("fbxLoad", &storedLink);
        block.read("anmPrtID", &part);
    }
    linkIndex = part;
    if (storedLink && !linked)
        linkToExternalAnimationData(part);
    properties.read(serializer);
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
    // Frame 0 of the first take, from its world cache once the set has made it.
    if (!first->objects[objectIndex].cachedGlobalTransform.cache.frameToMatrix.empty()) {
        set->getAnimatedTransform(0, objectIndex, 0.0, animationMatrix, false, false);
    } else {
        AffineD world;
        first->evaluateWorldTransformDoubleAtFrame(objectIndex, 0, world.m);
        for (int k = 12; k < 15; ++k)
            world.m[k] *= set->scale;
        animationMatrix = world.toMatrix();
    }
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
