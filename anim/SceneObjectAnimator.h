#pragma once

// The animation state of one scene object. Stand-in until the animation subsystem
// arrives: the property set ("Editable Properties" group, the animated bool
// "Visible"), the current time (-1 until set), and no link to imported animation,
// so the object's animated transform is its own local transform. It writes and
// reads no blocks yet.

#include "anim/AnimatedPropertySet.h"
#include "core/Matrix.h"

namespace qorv {

class SceneObject;
class Serializer;

class SceneObjectAnimator {
public:
    explicit SceneObjectAnimator(SceneObject* owner);

    void write(Serializer&) const {}
    void read(Serializer&) {}
    void hideChanged() {}

    // Imported animation data drives the object (never, in this stand-in).
    bool isLinked() const { return linkIndex != 0; }
    void verifyLinkToExternalAnimationData() { linkIndex = 0; }
    bool isDynamicallySkinnedMesh() const { return false; }

    float getCurrentTime() const { return currentTime; }
    void setCurrentTime(float time, bool) { currentTime = time; }
    // Without key frames: the owner's local matrix, whatever the time.
    matrix getLocalTransformAtTime(float time) const;
    matrix getWorldTransformAtTime(float time) const;

    SceneObject* owner;
    AnimatedPropertySet properties;
    int32_t editableGroup = -1;
    bool visible = true;
    float currentTime = -1.0f;
    uint32_t linkIndex = 0;
    matrix animationMatrix;
};

}  // namespace qorv
