#pragma once

// A positioned object that spins its children about the vertical axis as scene time
// advances: the animator calls setTime on every time change, and the rotation part of
// the local transform is rebuilt from the time alone, so any tilt or scale given to the
// turntable itself is replaced while its position stays.
//
// Main thread only.

#include "scene/TransformSceneObject.h"

namespace qorv {

class TurntableSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("TTBL");
    static constexpr float kDefaultSpinRate = 36.0f;

    explicit TurntableSceneObject(Scene* scene);
    uint32_t getType() const override { return kType; }

    // Time in seconds: the angle is time × spinRate degrees, or 0 while spinning is off.
    void setTime(float seconds);
    // The local matrix setTime would give at that time, without changing anything.
    matrix spinTransformAt(float seconds) const;
    void setSpinRate(float degreesPerSecond) { spinRate = degreesPerSecond; }

    // One full turn over the scene's timeline for each given turntable. A timeline
    // without a positive, finite length leaves the rates as they are (false).
    static bool syncLoopSpeed(const std::vector<TurntableSceneObject*>& turntables);

    void placeGUI(AutoWindow* window) override;
    void placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection) override;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;

    bool spinEnabled = true;
    float spinRate = kDefaultSpinRate;  // degrees per second

    // The "Turntable" drawer's open state, shared by every turntable panel.
    static bool sTurnTableControlsOpen;
};

}  // namespace qorv
