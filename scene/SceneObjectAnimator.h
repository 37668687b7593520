#pragma once

// The animation state of one scene object: the property set ("Editable Properties" group,
// the animated bool "Visible"), the current time (-1 until set), and the link to imported
// animation: an object imported with animation follows its record in the take that the
// animation set of the external-model object above it plays (its animation matrix is
// that record's world transform at the take time the set maps the posed time to), whose
// custom properties (of the first take) are the object's imported animated properties;
// a dynamic mesh with blend shapes or a skeleton is shaped and skinned on the CPU, and a
// camera takes its imported focal length; a mesh or groom streamed from an archive shows
// the archive's sample through its cache deformer. Stored as an "AnimCtl" block
// ("fbxLoad": linked, "anmPrtID": the record index) followed by the property set's
// blocks.
//
// The external-model object that holds imported animation is defined above the scene
// model (io/); the model readers' registration (registerImportServices) makes it the
// holder (setImportedAnimationHolder). Until then no object finds a holder and none links.

#include "anim/AnimatedPropertySet.h"
#include "core/Matrix.h"
#include "core/Vector.h"

namespace qorv {

class AnimationSet;
class ImportedAnimation;
class ImportedAnimationSet;
class KeyFrameSequence;
class Scene;
class SceneObject;
class Serializer;

class SceneObjectAnimator {
public:
    explicit SceneObjectAnimator(SceneObject* owner);

    void write(Serializer& serializer) const;
    // Nothing without an "AnimCtl" block. A stored link is made again when the record can
    // be found now (its matrix is not stored); the keys come back either way.
    void read(Serializer& serializer);
    // The owner's hidden state changed: it becomes the animated and the user's visibility.
    void hideChanged();

    // Imported animation data drives the object.
    bool isLinked() const { return linked; }
    // The object kind that holds imported animation: its type code and how to reach its
    // set (null while it holds none). One holder; a second registration replaces it.
    struct ImportedAnimationHolder {
        uint32_t type = 0;
        const AnimationSet* (*animationSetOf)(const SceneObject* holder) = nullptr;
    };
    static void setImportedAnimationHolder(const ImportedAnimationHolder& holder);

    // The external-model object whose import made this object: the owner or its nearest
    // ancestor of the holder's type; null when there is none (or no holder registered).
    SceneObject* getRootExternalSceneObject() const;
    // Links the object to the records at that object index of the imported animation set
    // of getRootExternalSceneObject(); false (unlinked) when there is no such record.
    bool linkToExternalAnimationData(uint32_t objectIndex);
    // After a move in the hierarchy: the link stays only while its record can still be found.
    void verifyLinkToExternalAnimationData();
    // A dynamic mesh object that a deformer of its imported record reshapes: a skeleton
    // that is not rigid, blend shapes or a vertex cache. A rigid skeleton only moves the
    // whole piece, which the object's transform already carries.
    bool isDynamicallySkinnedMesh() const;
    // The owner's vertices that its imported blend shapes move (AnimationDeformerBlendShapes::
    // getAffectedVertices); empty when it is not linked or has none.
    std::vector<uint32_t> blendShapeAffectedVertices() const;
    // The imported animated property of that name (a camera's "Focal Length") in the
    // object's record of the take the model has selected (take 0 for a clip); null when
    // unlinked, the base pose is selected, or that record has none.
    const KeyFrameSequence* findImportedAnimatedProperty(const char* name) const;

    // The owner is a part of an imported model whose skeleton deformer is a rigid skin.
    bool isRigidSkinnedMesh() const;
    // The owner's imported record has a deformer of that kind (kSkeletonDeformer,
    // kBlendShapeDeformer, kVertexCacheDeformer); false when it is not linked.
    bool hasImportedDeformer(uint32_t kind) const;
    // The take time in seconds the model above plays at a scene time; -1 without a model,
    // without animation data, or when the model plays nothing then.
    float importedAnimationTime(float time) const;
    // The imported record's world transform at a scene time, without posing anything; the
    // identity where there is no model, no record or no take.
    matrix animationTransformAtTime(float time) const;
    // The scale of the record's world transform in take 0 at its start, from the world
    // cache; (1, 1, 1) when unlinked, for the model's own record (0), without a model or
    // when take 0 lacks the record.
    vec3 getAnimatedTransformUnitScale() const;
    // Whether the owner's visibility changes over the timeline: its "Visible" keys inside
    // the timeline's selected range take two values, a parent's visibility is dynamic, or
    // imported visibility has hidden it against the user's choice.
    bool hasDynamicVisibility() const;

    float getCurrentTime() const { return currentTime; }
    // Poses the owner at a time in seconds (nothing when it is the current time and not
    // forced): the imported animation's transform and visibility when linked, then the
    // object's keys at time x the scene timeline's fps, then the kind's own refresh (sky
    // state, turntable angle, groom ribbons), the animated visibility as the owner's own
    // hidden flag, and the transform hierarchy notified.
    void setCurrentTime(float time, bool force);
    // Every object of the scene, each before its children (and the sky when it is outside
    // the tree), posed at that time.
    static void poseObjects(Scene* scene, float time, bool force);
    // The user's edits of the selected objects on a keyed frame rewrite that frame's key
    // (AnimatedPropertySet::updateExistingKeyFramesFromCurrentSceneState); run every tick
    // before the scene is posed.
    static void rewriteEditedKeys(Scene* scene, uint32_t frame);
    // The look-at target of every camera once the scene is posed at a frame: of the
    // objects whose "Set Camera Target" is on (walked from the root, later children
    // first), the first; or the last of them whose track has a key at a frame past 0 and
    // up to this one that turns it on. None on: the main camera's target stays.
    static void aimCamerasAtKeyedTargets(Scene* scene, uint32_t frame);
    // The owner's local matrix at a time in seconds without posing anything: its keyed
    // translation, rotation and scale channels at time x the timeline's fps (channels
    // without keys keep their current values), a turntable's spin at that time.
    matrix getLocalTransformAtTime(float time) const;
    // The owner's world matrix at a time, composed the way getWorldTransform composes the
    // current pose: each object's local matrix at the time, after the imported record's
    // transform at the take time the model's set plays then (relative to a linked
    // parent's). Equals getWorldTransform once the scene is posed at that time.
    matrix getWorldTransformAtTime(float time) const;

    // Multiplies the key values of the animated property of that name (in any group) by
    // the factor, as a change of scene units does to lengths; nothing without one.
    void scaleKeyFrameValues(const char* name, float factor);

    SceneObject* owner;
    AnimatedPropertySet properties;
    int32_t editableGroup = -1;
    bool visible = true;
    // The visibility outside animation: imported visibility shows an object again only
    // while this is set.
    bool userVisible = true;
    float currentTime = -1.0f;
    bool linked = false;
    uint32_t linkIndex = 0;
    // read found a stored link it could not make: the holder of imported animation reads
    // its set after its own object blocks, and links itself once it has (linkIndex kept).
    bool linkPending = false;
    matrix animationMatrix;  // the record's world transform, scene units

private:
    // The record's world transform at a time; the current one when the model no longer
    // plays the record.
    matrix importedTransformAtTime(float time) const;
    // The owner's part of its world at a time (see getWorldTransformAtTime).
    matrix ownTransformAtTime(float time) const;
    void applyImportedAnimation(float time);
    // A linked camera's imported "Focal Length" keys at the take time of that time set its
    // view's lens; the panel's focal length follows the view.
    void poseCameraLens(float time);
    // findImportedAnimatedProperty, and the selected take it was found in.
    const KeyFrameSequence* selectedImportedProperty(const char* name, const ImportedAnimation** take) const;
    // A dynamic mesh with blend shapes or a skeleton in the set is shaped, then skinned,
    // at the take time of that take.
    void skinImportedMesh(const ImportedAnimationSet& set, uint32_t take, float time, bool loop);
};

}  // namespace qorv
