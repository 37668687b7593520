#pragma once

// Lazy-mouse smoothing of stroke input between the viewport's events and the painting
// tool: the tool hands each press, drag and release to the smoother, which calls the
// tool back with the events to paint, flagging the last of each batch (only that one
// lets the engine run its input queue). For now every event passes straight through as a
// batch of one; the smoothing parameters a press brings are kept for the lazy mouse.
//
// Main thread only.

#include "core/Function.h"
#include "paint/InputSmoothingParams.h"

namespace qorv {

struct VPInputParams;

class InputSmoother {
public:
    // One event to paint; `last` marks the last of its batch.
    using SceneCallback = Function<void(const VPInputParams& params, bool last)>;

    explicit InputSmoother(SceneCallback scene) : mScene(std::move(scene)) {}

    void mouseDown(const VPInputParams& params, const InputSmoothingParams& smoothing);
    void mouseDrag(const VPInputParams& params);
    // Flushes what is still queued.
    void mouseUp(const VPInputParams& params);
    // The per-frame catch-up of a pointer at rest.
    void animate() {}
    // Drops what is queued.
    void reset() { mDown = false; }

    bool isDown() const { return mDown; }
    const InputSmoothingParams& smoothing() const { return mSmoothing; }

private:
    SceneCallback mScene;
    InputSmoothingParams mSmoothing;
    bool mDown = false;
};

}  // namespace qorv
