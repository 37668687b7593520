#pragma once

// What viewport guides and tools are handed when they draw: the camera view, where they
// draw (a viewport, or none when a renderer draws the guides by itself) and the flags of
// the frame.

#include "render/View.h"

namespace qorv {

class Scene;
class Viewport;

struct VPDrawParams {
    View view;
    // Null when the renderer draws the guides by itself (no viewport control).
    Viewport* viewport = nullptr;
    const Scene* scene = nullptr;
    // Set together from one value by the caller (whether the pass writes depth).
    bool flagA = false;
    bool flagB = false;
    bool finalRender = false;
    // The component view mode shows lighting (below 4).
    bool litView = true;
    bool drawGuides = true;
    float scale = 1.0f;
    float pixelRatio = 1.0f;
};

}  // namespace qorv
