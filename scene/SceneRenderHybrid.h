#pragma once

// The hybrid renderer (renderer type 3: render method 1 in the lit view modes, and the
// spatial-hash view 30). For now its lighting is traced by the path tracer's wavefront
// passes (scene/SceneRenderRT.h): one sample a frame, camera rays for the primary hits,
// the hybrid's bounce limits and radiance clamps, the running mean up to the hybrid's
// accumulation count (`hAcm`). The hybrid's own frame (raster G-buffer, resampled
// direct light, radiance cache, temporal and wavelet filters) takes its place pass by
// pass; what the frame reads of the options already follows the hybrid's settings, so
// a view keeps its look when those passes arrive. With its filter on (outside final
// renders) each frame's sample goes to the temporal denoise back end with its depth and
// motion guides; otherwise the frame shows the mean.
//
// The temporal history is dropped (a hard restart) when what it was built from changes:
// the renderables of the sets, the bounce counts, the environment, the filter switch or
// a material's name (the shading statistic), the sky, or the light list or a light.
// Main thread only.

#include "scene/SceneRenderRT.h"

#include <cstdint>
#include <vector>

namespace qorv {

class SceneRenderHybrid : public SceneRenderRT {
public:
    explicit SceneRenderHybrid(const SceneRendererDesc& desc);
    static SceneRenderer* createInstance(const SceneRendererDesc& desc) { return new SceneRenderHybrid(desc); }

    void update(const Scene& scene, const SceneRenderOptions& options) override;
    // False when the backing or the denoise storage cannot be made (a description
    // without a denoise back end included), and in the spatial-hash view (30), which
    // has nothing to show yet: the caller skips the frame.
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

    // What the temporal history depends on besides the view, the sky and the lights.
    struct ShadingStatistic {
        uint64_t primary = 0, secondary = 0, refraction = 0;  // renderables a set
        uint32_t diffuseBounces = 0, specularBounces = 0, refractionBounces = 0;
        bool environment = false;
        bool denoise = false;
        uint64_t materialNames = 0;  // materialNameHash
        bool operator==(const ShadingStatistic&) const = default;
    };
    // FNV-1a 64 over each material's name hash (FNV-1a 64 of the name, eight bytes lowest
    // first), in the scene's material order.
    static uint64_t materialNameHash(const Scene& scene);

    // The light list the history was built with: the emitting lights, point-like ones
    // first, with their hashes and summed luminance.
    struct LightList {
        std::vector<const Light*> lights;
        std::vector<uint64_t> hashes;
        float luminance = 0.0f;
    };
    // Updates `stored` from the scene's lights; true when the list changed (a light added,
    // removed, replaced or changed). For the same count, a summed luminance more than half
    // above or below the stored one raises `energyJump`.
    static bool gatherAndSortLights(const std::vector<const Light*>& lights, LightList& stored, bool& energyJump);

    // ---- read by tests ----
    const ShadingStatistic& getShadingStatistic() const { return mStatistic; }
    // Whether the last update dropped the temporal history.
    bool historyWasReset() const { return mHistoryReset; }
    // Whether the summed light luminance jumped at the last update.
    bool energyJumped() const { return mEnergyJump; }

private:
    ShadingStatistic statisticOf(const Scene& scene, const SceneRenderOptions& options) const;
    // True when the history must be dropped (see the class comment).
    bool checkSceneChanges(const Scene& scene, const SceneRenderOptions& options);

    ShadingStatistic mStatistic;
    LightList mLightList;
    uint64_t mSkyHash = 0;
    bool mEnergyJump = false;
    bool mHistoryReset = false;
    bool mChecked = false;
};

}  // namespace qorv
