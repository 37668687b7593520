#pragma once

// The 3D viewports as the tick sees them: all of them updated with the frame counter,
// each rendered when it needs to be, and their GPU resources released at quit. No
// viewport exists until the viewports subsystem makes them.
//
// Main thread only.

#include "app/FrameTimer.h"

#include <cstdint>
#include <vector>

namespace qorv {

class ViewportScene {
public:
    virtual ~ViewportScene() = default;

    static void updateAll(uint64_t frameID);
    static void waitForShaderCompileJobs(uint64_t transaction);
    static const std::vector<ViewportScene*>& getAllViewports();
    // Releases the GPU resources of every viewport but keep (null: all).
    static void releaseResourcesForAllViewports(ViewportScene* keep);

    virtual bool shouldRenderScene() const { return false; }
    virtual void renderScene() {}

    // Times viewport rendering.
    static FrameTimer RenderTimer;
};

}  // namespace qorv
