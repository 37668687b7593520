#pragma once

// The animation state of one scene object. Stand-in until the animation subsystem
// arrives: the property set ("Editable Properties" group, the animated bool
// "Visible"), the current time (-1 until set), and the link to imported animation:
// an object imported with animation follows its record in the imported animation set of
// the external-model object above it (its animation matrix is that record's world
// transform at the first frame; playback is not here), whose custom properties are the
// object's imported animated properties. Stored as an "AnimCtl" block ("fbxLoad": linked,
// "anmPrtID": the record index) followed by the property set's blocks.
//
// The external-model object that holds imported animation is defined above the scene
// model (io/); the model readers' registration (registerImportServices) makes it the
// holder (setImportedAnimationHolder). Until then no object finds a holder and none links.

#include "anim/AnimatedPropertySet.h"
#include "core/Matrix.h"

namespace qorv {

class ImportedAnimationSet;
class KeyFrameSequence;
class SceneObject;
class Serializer;

class SceneObjectAnimator {
public:
    explicit SceneObjectAnimator(SceneObject* owner);

    void write(Serializer& serializer) const;
    // Nothing without an "AnimCtl" block. A stored link is made again when the record can
    // be found now (its matrix is not stored); the keys come back either way.
    void read(Serializer& serializer);
    void hideChanged() {}

    // Imported animation data drives the object.
    bool isLinked() const { return linked; }
    // The object kind that holds imported animation: its type code and how to reach its
    // set (null while it holds none). One holder; a second registration replaces it.
    struct ImportedAnimationHolder {
        uint32_t type = 0;
        const ImportedAnimationSet* (*animationSetOf)(const SceneObject* holder) = nullptr;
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
    bool isDynamicallySkinnedMesh() const { return false; }
    // The imported animated property of that name (a camera's "Focal Length") in the
    // record the object is linked to; null when unlinked or the record has none.
    const KeyFrameSequence* findImportedAnimatedProperty(const char* name) const;

    float getCurrentTime() const { return currentTime; }
    // Grooms take their animated strand settings into the ribbons after each change.
    void setCurrentTime(float time, bool);
    // Without key frames: the owner's local matrix, whatever the time.
    matrix getLocalTransformAtTime(float time) const;
    matrix getWorldTransformAtTime(float time) const;

    SceneObject* owner;
    AnimatedPropertySet properties;
    int32_t editableGroup = -1;
    bool visible = true;
    float currentTime = -1.0f;
    bool linked = false;
    uint32_t linkIndex = 0;
    matrix animationMatrix;  // the record's world transform, scene units
};

}  // namespace qorv
