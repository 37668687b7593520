#include "scene/SceneObjectAnimator.h"

#include "anim/AnimatedProperty.h"
#include "anim/AnimationSet.h"
#include "anim/ImportedAnimationSet.h"
#include "anim/Timeline.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "scene/HairSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneTransform.h"
#include "scene/SkinBindFrames.h"
#include "scene/TurntableSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace qorv {

namespace {

SceneObjectAnimator::ImportedAnimationHolder sHolder;

const AnimationSet* animationSetOf(const SceneObject* holder)
{
    return holder && sHolder.animationSetOf ? sHolder.animationSetOf(holder) : nullptr;
}

const ImportedAnimationSet* importedSetOf(const SceneObject* holder)
{
    const AnimationSet* playback = animationSetOf(holder);
    return playback ? &playback->importedAnimation : nullptr;
}

// The world transform of a record of a take at a take time in seconds: from the take's
// world cache once the set has made it, else evaluated from the record's keys.
matrix animatorImportedWorldAt(const ImportedAnimationSet& set, uint32_t take, uint32_t index, double time, bool loop)
{
    const ImportedAnimation* first = set.getAnimation(take);
    matrix out;
    if (!first || index >= first->objects.size())
        return out;
    const ImportedObjectAnimation& record = first->objects[index];
    if (!record.cachedGlobalTransform.cache.frameToMatrix.empty()) {
        set.getAnimatedTransform(take, index, time, out, loop, false);
        return out;
    }
    const double frame = std::isfinite(time) && time > 0 ? time * double(record.fps) : 0.0;
    AffineD world;
    first->evaluateWorldTransformDoubleAtFrame(index, frame, world.m);
    for (int k = 12; k < 15; ++k)
        world.m[k] *= set.scale;
    return world.toMatrix();
}

// What the model above an object plays at a scene time: its set, the take, the take
// time and the object's record. The base pose, and a take that lacks the object's record,
// show the first take's first frame. A set read from an archive names its records (their
// order may change when the file is written again): a linked record of another name gives
// way to the first of the object's name, and stays where no record has it. False when the
// object has no model above it (or is the model) or the record is not in the set.
struct AnimatorImportedPose {
    const AnimationSet* playback = nullptr;
    const ImportedAnimationSet* set = nullptr;
    uint32_t take = 0;
    float takeTime = 0.0f;
    uint32_t part = 0;
};

bool animatorImportedPose(const SceneObjectAnimator& animator, float time, AnimatorImportedPose& pose)
{
    const SceneObject* root = animator.getRootExternalSceneObject();
    if (!root || root == animator.owner)
        return false;
    pose.playback = animationSetOf(root);
    pose.set = pose.playback ? &pose.playback->importedAnimation : nullptr;
    const ImportedAnimation* first = pose.set ? pose.set->getAnimation(0) : nullptr;
    // A linked record of the owner's name is kept: names repeat in archives (a shape
    // under each of several transforms), and the first of them is another part's.
    pose.part = animator.linkIndex;
    if (first && pose.playback->lookupPartsByName &&
        (pose.part >= first->objects.size() || first->objects[pose.part].realName != animator.owner->name))
        pose.playback->findPartIndex(animator.owner->name.c_str(), pose.part);
    if (!first || pose.part >= first->objects.size())
        return false;
    const Scene* scene = animator.owner->scene;
    const Timeline* timeline = scene ? scene->timeline.get() : nullptr;
    int takeIndex = 0;
    float takeTime = 0.0f;
    if (!pose.playback->queryAnimationState(root->animator ? &root->animator->properties : nullptr,
                                            timeline ? timeline->fps : 0.0f, time, takeIndex, takeTime, -1)) {
        takeIndex = 0;
        takeTime = 0.0f;
    }
    const ImportedAnimation* played = takeIndex >= 0 ? pose.set->getAnimation(uint32_t(takeIndex)) : nullptr;
    if (!played || pose.part >= played->objects.size()) {
        takeIndex = 0;
        takeTime = 0.0f;
    }
    pose.take = uint32_t(takeIndex);
    pose.takeTime = takeTime;
    return true;
}

}  // namespace

void SceneObjectAnimator::setImportedAnimationHolder(const ImportedAnimationHolder& holder)
{
    sHolder = holder;
}

SceneObjectAnimator::SceneObjectAnimator(SceneObject* owner) : owner(owner)
{
    visible = !(owner && owner->hidden);
    userVisible = visible;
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
    linkPending = false;
    if (storedLink && !linked)
        linkPending = !linkToExternalAnimationData(part);
    properties.read(serializer);
}

void SceneObjectAnimator::scaleKeyFrameValues(const char* name, float factor)
{
    if (AnimatedProperty* property = properties.findAnimatedProperty(name, nullptr, true))
        property->scaleKeyFrameValues(factor);
}

void SceneObjectAnimator::hideChanged()
{
    if (!owner)
        return;
    visible = !owner->hidden;
    userVisible = visible;
}

void SceneObjectAnimator::setCurrentTime(float time, bool force)
{
    if (time == currentTime && !force)
        return;
    currentTime = time;
    if (!owner)
        return;
    if (linked)
        applyImportedAnimation(time);
    const Timeline* timeline = owner->scene ? owner->scene->timeline.get() : nullptr;
    if (timeline && std::isfinite(time))
        properties.evaluateAllPropertiesAtFrame(time * timeline->fps);
    const uint32_t type = owner->getType();
    if (type == SkyBoxSceneObject::kType)
        static_cast<SkyBoxSceneObject*>(owner)->evaluateState();
    else if (type == TurntableSceneObject::kType)
        static_cast<TurntableSceneObject*>(owner)->setTime(time);
    else if (type == HairSceneObject::kType)
        static_cast<HairSceneObject*>(owner)->generateGeometry();
    else if (type == CameraSceneObject::kType)
        poseCameraLens(time);
    // Only an animated visibility hides or shows the owner; hiding calls hideChanged,
    // which makes the hidden state the user's own too.
    const AnimatedProperty* keyedVisible = properties.findAnimatedProperty("Visible", nullptr, true);
    const bool visibilityAnimated = linked || (keyedVisible && keyedVisible->sequence.numKeyFrames() > 0);
    if (visibilityAnimated && visible == owner->hidden)
        owner->setHidden(!visible, true);
    owner->notifyTransformHierarchy();
}

void SceneObjectAnimator::applyImportedAnimation(float time)
{
    AnimatorImportedPose pose;
    if (!animatorImportedPose(*this, time, pose))
        return;
    // The record found by name is the object's from now on (the link, what is stored).
    linkIndex = pose.part;
    // The imported visibility hides an object; it shows one again only while the user
    // has not hidden it.
    const bool importedVisible = pose.set->isVisibleAtTime(pose.take, linkIndex, pose.takeTime);
    if (importedVisible != visible && (!importedVisible || userVisible))
        visible = importedVisible;
    animationMatrix = animatorImportedWorldAt(*pose.set, pose.take, linkIndex, pose.takeTime, pose.playback->loop);
    owner->invalidateWorldTransforms();
    const uint32_t type = owner->getType();
    if (type == MeshSceneObject::kType) {
        // A mesh streamed from an archive shows the archive's sample; any other dynamic
        // mesh is shaped and skinned from its rig.
        if (const auto* cache = static_cast<const AnimationDeformerVertexCache*>(
                pose.set->getAnimationDeformer(linkIndex, kVertexCacheDeformer)))
            cache->deformMeshSceneObject(*pose.set, static_cast<MeshSceneObject*>(owner), pose.takeTime);
        else
            skinImportedMesh(*pose.set, pose.take, pose.takeTime, pose.playback->loop);
    } else if (type == HairSceneObject::kType && !owner->hidden) {
        // A hidden groom shows nothing: it is posed once it is shown and posed again.
        if (const auto* cache = static_cast<const AnimationDeformerGroomCache*>(
                pose.set->getAnimationDeformer(linkIndex, kGroomCacheDeformer)))
            cache->deformHairSceneObject(*pose.set, static_cast<HairSceneObject*>(owner), pose.takeTime);
    }
}

void SceneObjectAnimator::poseCameraLens(float time)
{
    auto* camera = static_cast<CameraSceneObject*>(owner);
    AnimatorImportedPose pose;
    const ImportedAnimation* take = nullptr;
    const KeyFrameSequence* keys =
        linked && animatorImportedPose(*this, time, pose) ? selectedImportedProperty("Focal Length", &take) : nullptr;
    // The keys sit on the take's own frames (the reader samples one a take frame), so the
    // take's rate places them; the timeline's would play them at the wrong speed wherever
    // the two differ.
    if (keys && take && keys->numKeyFrames() > 0) {
        const double frame = double(pose.takeTime) * double(take->fps);
        const double millimetres = keys->valueAtFrame(std::isfinite(frame) ? frame : 0.0, 0.0);
        // A damaged key (0, negative, not a number) leaves the lens as it was.
        if (millimetres > 0.0 && std::isfinite(millimetres))
            camera->view.setFocalLength(float(millimetres));
    }
    // The lens panel shows the camera's focal length: it follows the view in every case.
    camera->focalLength = camera->view.getFocalLength(0.0f);
}

void SceneObjectAnimator::skinImportedMesh(const ImportedAnimationSet& set, uint32_t takeIndex, float time, bool loop)
{
    auto* meshObject = static_cast<MeshSceneObject*>(owner);
    // The rig deforms the vertices it was bound to: the base mesh, which a subdivided
    // object keeps aside while it shows the subdivided one.
    Mesh* mesh = meshObject->getOriginalMesh().get();
    const ImportedAnimation* take = set.getAnimation(takeIndex);
    if (!mesh || !mesh->dynamic || !take)
        return;
    auto* skeleton = static_cast<AnimationDeformerSkeleton*>(set.getAnimationDeformer(linkIndex, kSkeletonDeformer));
    if (skeleton && skeleton->rigid)
        skeleton = nullptr;
    const auto* shapes =
        static_cast<const AnimationDeformerBlendShapes*>(set.getAnimationDeformer(linkIndex, kBlendShapeDeformer));
    if (!skeleton && !shapes)
        return;
    const uint32_t vertices = mesh->vertexCount;
    const size_t floats = size_t(vertices) * 3;
    if ((skeleton && skeleton->linkedVertexCount() != vertices) || (shapes && shapes->vertexCount != vertices)) {
        Log::warn("SceneObjectAnimator - unexpected vertex count %i for the rig of \"%s\"", int(vertices),
                  owner->name.c_str());
        return;
    }
    // Shapes first, from the positions they were made against; skinning starts from them.
    std::vector<float> shaped;
    if (shapes) {
        const std::vector<float>& base =
            shapes->restFromSkeleton && skeleton ? skeleton->restPositions : shapes->restPositions;
        shaped.resize(floats);
        if (base.size() != floats ||
            !shapes->shapePositions(takeIndex, double(time) * double(take->fps), base.data(), shaped.data(), vertices))
            shaped.clear();
    }
    // Without a skeleton nothing turns the bind normals: they are made from the shape.
    bool normalsFromShape = false;
    // Mesh slots: 0 positions, 4 normals, 2 tangents, 3 bitangents; each at least three wide.
    const uint32_t slots[4] = {0, 4, 2, 3};
    std::vector<float> skinned[4];
    float* outputs[4] = {};
    if (skeleton) {
        if (!skeleton->poseClusters(set, takeIndex, linkIndex, time, loop))
            return;
        if (refreshSkinBindFrames(*skeleton, *meshObject, *mesh))
            set.packedData.clear();
        for (int k = 0; k < 4; ++k)
            if (mesh->attrib(slots[k]) && mesh->components(slots[k]) >= 3) {
                skinned[k].resize(floats);
                outputs[k] = skinned[k].data();
            }
        if (!skeleton->skin(shaped.empty() ? nullptr : shaped.data(), set.scale, outputs[0], outputs[1], outputs[2],
                            outputs[3]))
            return;
    } else if (!shaped.empty() && mesh->attrib(0) && mesh->components(0) >= 3) {
        skinned[0] = std::move(shaped);
        outputs[0] = skinned[0].data();
        normalsFromShape = true;
    } else {
        return;
    }
    for (int k = 0; k < 4; ++k) {
        if (!outputs[k])
            continue;
        float* slot = mesh->attrib(slots[k]);
        const uint32_t width = mesh->components(slots[k]);
        for (uint32_t v = 0; v < vertices; ++v)
            std::copy_n(outputs[k] + size_t(v) * 3, 3, slot + size_t(v) * width);
        mesh->attribChunkKeys[slots[k]] = 0;
    }
    if (normalsFromShape && mesh->attrib(Mesh::AttribNormal) &&
        MeshEditor::generateFusedNormals(meshObject->getOriginalMesh()))
        mesh->attribChunkKeys[Mesh::AttribNormal] = 0;
    // A subdivided object poses its subdivided vertices by their own rig, refines them
    // again from the moved base in place, or samples its PN triangles again; where none
    // applies (a rig that cannot be made) it shows the posed base mesh subdivided again.
    if (meshObject->getMesh().get() != mesh && meshObject->subdivision && meshObject->subdivision->enabled) {
        // Skinned (after its shapes) by the rig of the subdivided vertices; a "Regular"
        // or "Catmull-Clark" subdivision moved by its shapes alone refreshed in place; PN
        // triangles sampled again from the posed base's positions and normals.
        const bool refreshed = (skeleton ? meshObject->skinSubdividedMesh(*skeleton, set.scale,
                                                                          shaped.empty() ? nullptr : shaped.data())
                                         : meshObject->refreshSubdivisionFromBase()) ||
                               meshObject->refreshPNTriangles();
        if (!refreshed)
            meshObject->setTessellationLevel(meshObject->subdivision->level, true);
    } else {
        // Culling, framing and the scene's extent read the bounds, not the vertices.
        meshObject->computeBounds();
        meshObject->notifyMeshChanged();
        meshObject->showMovedVertices();
    }
}

void SceneObjectAnimator::poseObjects(Scene* scene, float time, bool force)
{
    if (!scene || !scene->root)
        return;
    // Collected first: a pose may hide or show objects, never add or remove them, but the
    // walk should not depend on that.
    std::vector<SceneObject*> objects;
    scene->forObjects([&](SceneObject* o) { objects.push_back(o); });
    if (scene->sky && !scene->sky->parent && scene->sky != scene->root.get())
        objects.push_back(scene->sky);
    for (SceneObject* o : objects)
        if (o->animator)
            o->animator->setCurrentTime(time, force);
}

void SceneObjectAnimator::rewriteEditedKeys(Scene* scene, uint32_t frame)
{
    if (!scene)
        return;
    for (const SmartReference<SceneObject>& object : scene->selection)
        if (object && object->animator)
            object->animator->properties.updateExistingKeyFramesFromCurrentSceneState(frame);
}

void SceneObjectAnimator::aimCamerasAtKeyedTargets(Scene* scene, uint32_t frame)
{
    if (!scene || !scene->root)
        return;
    std::vector<CameraSceneObject*> cameras;
    std::vector<SceneObject*> candidates;
    std::vector<SceneObject*> stack{scene->root.get()};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        for (const auto& child : o->children)
            if (child)
                stack.push_back(child.get());
        if (o->getType() == CameraSceneObject::kType)
            cameras.push_back(static_cast<CameraSceneObject*>(o));
        if (o->setCameraTarget)
            candidates.push_back(o);
    }
    SceneObject* target = scene->camera ? scene->camera->getLookAtTargetObject().get() : nullptr;
    if (!candidates.empty())
        target = candidates.front();
    for (SceneObject* candidate : candidates) {
        const AnimatedProperty* track =
            candidate->animator ? candidate->animator->properties.findAnimatedProperty("SetCameraTarget", nullptr, true)
                                : nullptr;
        if (!track || !(track->getProperty() > 0.0))
            continue;
        // A key at frame 0 is the track's start, not a switch to this object.
        for (const KeyFrame& key : track->sequence.keys()) {
            if (key.frame > frame)
                break;
            if (key.frame != 0 && key.value != 0.0)
                target = candidate;
        }
    }
    if (!target)
        return;
    for (CameraSceneObject* camera : cameras)
        camera->setLookAtTarget(target, false);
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
    const ImportedAnimationSet* set = importedSetOf(root);
    const ImportedAnimation* first = set ? set->getAnimation(0) : nullptr;
    if (!first || objectIndex >= first->objects.size()) {
        // The worlds below were made with the animation matrix.
        if (wasLinked && owner)
            owner->invalidateWorldTransforms();
        return false;
    }
    linked = true;
    linkPending = false;
    linkIndex = objectIndex;
    // Frame 0 of the first take until the object is posed at a time.
    animationMatrix = animatorImportedWorldAt(*set, 0, objectIndex, 0.0, false);
    if (owner)
        owner->invalidateWorldTransforms();
    return true;
}

void SceneObjectAnimator::verifyLinkToExternalAnimationData()
{
    SceneObject* root = getRootExternalSceneObject();
    const ImportedAnimationSet* set = importedSetOf(root);
    const ImportedAnimation* first = set ? set->getAnimation(0) : nullptr;
    if (linked && (!first || linkIndex >= first->objects.size())) {
        linked = false;
        if (owner)
            owner->invalidateWorldTransforms();
    }
}

const KeyFrameSequence* SceneObjectAnimator::findImportedAnimatedProperty(const char* name) const
{
    return selectedImportedProperty(name, nullptr);
}

const KeyFrameSequence* SceneObjectAnimator::selectedImportedProperty(const char* name,
                                                                      const ImportedAnimation** take) const
{
    if (!linked || !name)
        return nullptr;
    const AnimationSet* playback = animationSetOf(getRootExternalSceneObject());
    if (!playback)
        return nullptr;
    // The selected entry's take (a clip's is take 0); the base pose names none.
    // Checked here: the lookups warn about an index they lack, and neither the base pose
    // nor a record that went away since the link is an error.
    const int index = playback->getImportedAnimationIndex(-1);
    const ImportedAnimation* selected =
        index >= 0 && index < int(playback->importedAnimation.getNumAnimations())
            ? playback->importedAnimation.getAnimation(uint32_t(index))
            : nullptr;
    if (!selected || linkIndex >= selected->objects.size())
        return nullptr;
    if (take)
        *take = selected;
    return selected->objects[linkIndex].findCustomProperty(name);
}

bool SceneObjectAnimator::isDynamicallySkinnedMesh() const
{
    if (!owner || owner->getType() != MeshSceneObject::kType)
        return false;
    const Mesh* mesh = static_cast<const MeshSceneObject*>(owner)->getMesh().get();
    const ImportedAnimationSet* set = mesh && mesh->dynamic ? importedSetOf(getRootExternalSceneObject()) : nullptr;
    if (!set)
        return false;
    for (uint32_t i = 0; i < set->numDeformers(); ++i) {
        const AnimationDeformer* deformer = set->deformer(i);
        if (deformer->objectIndex != linkIndex)
            continue;
        if (deformer->kind != kSkeletonDeformer || !static_cast<const AnimationDeformerSkeleton*>(deformer)->rigid)
            return true;
    }
    return false;
}

std::vector<uint32_t> SceneObjectAnimator::blendShapeAffectedVertices() const
{
    const ImportedAnimationSet* set = linked ? importedSetOf(getRootExternalSceneObject()) : nullptr;
    const auto* shapes =
        set ? static_cast<const AnimationDeformerBlendShapes*>(set->getAnimationDeformer(linkIndex, kBlendShapeDeformer))
            : nullptr;
    return shapes ? shapes->getAffectedVertices() : std::vector<uint32_t>();
}

bool SceneObjectAnimator::isRigidSkinnedMesh() const
{
    const ImportedAnimationSet* set = importedSetOf(getRootExternalSceneObject());
    const auto* skeleton =
        set ? static_cast<const AnimationDeformerSkeleton*>(set->getAnimationDeformer(linkIndex, kSkeletonDeformer))
            : nullptr;
    return skeleton && skeleton->rigid;
}

bool SceneObjectAnimator::hasImportedDeformer(uint32_t kind) const
{
    const ImportedAnimationSet* set = linked ? importedSetOf(getRootExternalSceneObject()) : nullptr;
    return set && set->getAnimationDeformer(linkIndex, kind);
}

float SceneObjectAnimator::importedAnimationTime(float time) const
{
    const SceneObject* root = getRootExternalSceneObject();
    const AnimationSet* playback = animationSetOf(root);
    if (!playback || playback->importedAnimation.getNumAnimations() == 0)
        return -1.0f;
    const Scene* scene = owner ? owner->scene : nullptr;
    const Timeline* timeline = scene ? scene->timeline.get() : nullptr;
    int take = -1;
    float takeTime = 0.0f;
    if (!playback->queryAnimationState(root->animator ? &root->animator->properties : nullptr,
                                       timeline ? timeline->fps : 0.0f, time, take, takeTime, -1))
        return -1.0f;
    return takeTime;
}

matrix SceneObjectAnimator::animationTransformAtTime(float time) const
{
    AnimatorImportedPose pose;
    if (!animatorImportedPose(*this, time, pose))
        return matrix();
    return animatorImportedWorldAt(*pose.set, pose.take, pose.part, pose.takeTime, pose.playback->loop);
}

vec3 SceneObjectAnimator::getAnimatedTransformUnitScale() const
{
    const ImportedAnimationSet* set = linked && linkIndex != 0 ? importedSetOf(getRootExternalSceneObject()) : nullptr;
    const ImportedAnimation* first = set ? set->getAnimation(0) : nullptr;
    if (!first || linkIndex >= first->objects.size())
        return vec3(1, 1, 1);
    matrix world;
    first->objects[linkIndex].cachedGlobalTransform.getCachedMatrixAtFramePercent(0.0f, world, false);
    // The length of each axis row: the scale of a matrix without shear.
    const auto length = [&](int row) {
        return std::sqrt(world.m[row * 4] * world.m[row * 4] + world.m[row * 4 + 1] * world.m[row * 4 + 1] +
                         world.m[row * 4 + 2] * world.m[row * 4 + 2]);
    };
    return vec3(length(0), length(1), length(2));
}

bool SceneObjectAnimator::hasDynamicVisibility() const
{
    // Up the parents without recursion: chains from files can be far deeper than the
    // stack allows. An ancestor's dynamic visibility is the owner's too.
    for (const SceneObject* o = owner; o; o = o->parent) {
        const SceneObjectAnimator* animator = o == owner ? this : o->animator.get();
        if (!animator)
            continue;
        const Timeline* timeline = o->scene ? o->scene->timeline.get() : nullptr;
        const AnimatedProperty* keyed = animator->properties.findAnimatedProperty("Visible", nullptr, true);
        if (keyed && timeline) {
            double first = -1.0;
            for (const KeyFrame& key : keyed->sequence.keys()) {
                if (key.frame < timeline->selectedStart || key.frame > timeline->selectedEnd)
                    continue;
                if (first == -1.0)
                    first = key.value;
                else if (key.value != first)
                    return true;
            }
        }
        if (animator->userVisible != animator->visible)
            return true;
    }
    return !owner && userVisible != visible;
}

matrix SceneObjectAnimator::getLocalTransformAtTime(float time) const
{
    if (!owner)
        return matrix();
    if (owner->getType() == TurntableSceneObject::kType)
        return static_cast<const TurntableSceneObject*>(owner)->spinTransformAt(std::isfinite(time) ? time : 0.0f);
    const Timeline* timeline = owner->scene ? owner->scene->timeline.get() : nullptr;
    if (!timeline || !std::isfinite(time))
        return owner->getLocalTransform();
    const float frame = time * timeline->fps;
    SceneTransform local = owner->localTransform;
    SceneTransform::Components& c = local.components;
    const std::pair<const char*, float*> channels[] = {
        {"Translation X", &c.translation.x}, {"Translation Y", &c.translation.y}, {"Translation Z", &c.translation.z},
        {"Rotation X", &c.rotation.x},       {"Rotation Y", &c.rotation.y},       {"Rotation Z", &c.rotation.z},
        {"Scale X", &c.scale.x},             {"Scale Y", &c.scale.y},             {"Scale Z", &c.scale.z}};
    for (const auto& [name, value] : channels) {
        const AnimatedProperty* property = properties.findAnimatedProperty(name, nullptr, true);
        if (property && property->sequence.numKeyFrames() > 0)
            *value = float(property->sequence.valueAtFrame(frame, *value));
    }
    return local.getMatrix();
}

matrix SceneObjectAnimator::importedTransformAtTime(float time) const
{
    AnimatorImportedPose pose;
    if (!animatorImportedPose(*this, time, pose))
        return animationMatrix;
    return animatorImportedWorldAt(*pose.set, pose.take, pose.part, pose.takeTime, pose.playback->loop);
}

matrix SceneObjectAnimator::ownTransformAtTime(float time) const
{
    const matrix local = getLocalTransformAtTime(time);
    if (!linked)
        return local;
    matrix animated = importedTransformAtTime(time);
    const SceneObject* parent = owner->parent;
    if (parent && parent->animator && parent->animator->isLinked()) {
        matrix frame = parent->animator->importedTransformAtTime(time);
        // A singular parent record gives no frame to be relative to (as getWorldTransform).
        if (!frame.invert())
            frame = matrix();
        animated = frame.mul44(animated);
    }
    return animated.mul44(local);
}

matrix SceneObjectAnimator::getWorldTransformAtTime(float time) const
{
    if (!owner)
        return matrix();
    matrix world = ownTransformAtTime(time);
    for (const SceneObject* o = owner->parent; o; o = o->parent)
        world = (o->animator ? o->animator->ownTransformAtTime(time) : o->getLocalTransform()).mul44(world);
    return world;
}

}  // namespace qorv
