#pragma once

// What a 3D viewport does with its renderer each frame: choose the renderer type for
// its options, replace the renderer when the type or the wanted denoise back end
// changed, bring it up to date with the scene, estimate the adaptive quality, and
// render one accumulation sample. The viewport then draws the scene UI and presents
// the backing's main colour.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "render/SceneRenderer.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qorv {

class FrameBudget;
class Scene;
struct SceneRenderOptions;

// What every viewport of one frame shares. The caller clears the two per-frame flags
// at the start of each frame.
struct ViewportRenderShared {
    SmartReference<TraceBackend> traceBackend;
    // The editor's back end of a type (Editor::getDenoiseBackend).
    std::function<std::shared_ptr<DenoiseBackend>(int32_t)> getDenoiseBackend;
    // Releases the GPU resources of all viewports before a renderer is replaced.
    std::function<void()> releaseAllResources;
    FrameBudget* budget = nullptr;
    bool resourcesReleasedThisFrame = false;
    bool budgetCheckedThisFrame = false;
};

struct ViewportRenderResult {
    bool replaced = false;  // a new renderer was made (or the old one dropped)
    bool updated = false;   // update ran
    bool rendered = false;  // resizeBuffers succeeded and a sample was rendered
    uint32_t frameIndex = 0;  // accumulation frame index before rendering
    vec2 jitter;              // the rendered sample's jitter
};

// Whether a viewport holding `renderer` must make a new one for these options.
bool viewportNeedsNewRenderer(const SceneRenderer* renderer, SceneRenderer::Type chosen, const SceneRenderOptions& options);

// One frame of a viewport. `renderer` is the viewport's renderer (replaced in place,
// null when the options choose none); `quality` its adaptive quality.
ViewportRenderResult renderViewportFrame(SmartReference<SceneRenderer>& renderer, const Scene& scene,
    const SceneRenderOptions& options, ViewportRenderShared& shared, float& quality);

}  // namespace qorv
