#pragma once

// The hybrid renderer (renderer type 3: render method 1 in the lit view modes, and the
// spatial-hash view 30). For now its lighting is traced by the path tracer's wavefront
// passes (scene/SceneRenderRT.h): one sample a frame, camera rays for the primary hits,
// the hybrid's bounce limits and radiance clamps, the running mean up to the hybrid's
// accumulation count (`hAcm`). The hybrid's own frame (raster G-buffer, resampled
// direct light, radiance cache, temporal and wavelet filters) takes its place pass by
// pass; what the frame reads of the options already follows the hybrid's settings, so
// a view keeps its look when those passes arrive. Main thread only.

#include "scene/SceneRenderRT.h"

namespace qorv {

class SceneRenderHybrid : public SceneRenderRT {
public:
    explicit SceneRenderHybrid(const SceneRendererDesc& desc);
    static SceneRenderer* createInstance(const SceneRendererDesc& desc) { return new SceneRenderHybrid(desc); }

    void update(const Scene& scene, const SceneRenderOptions& options) override;
    // False when the backing or the denoise storage cannot be made (a description
    // without a denoise back end included): the caller skips the frame.
    bool resizeBuffers(const SceneRenderOptions& options) override;
    // One frame, whatever the quality asks: the hybrid converges over frames.
    void render(const Scene& scene, const SceneRenderOptions& options, float quality) const override;
    void estimateQuality(const SceneRenderOptions&, FrameBudget&, float& quality) const override { quality = 1.0f; }
    Type getType() const override { return Hybrid; }

    // The settings the traced passes read, taken from the hybrid's own: the bounce
    // limits of the effective quality and view mode (at least one diffuse bounce, which
    // brings the sky's light to the first hits), the radiance clamps, and a
    // single-sample accumulation the hybrid's count ends.
    static SceneRenderOptions tracedOptionsOf(const SceneRenderOptions& options);
};

}  // namespace qorv
