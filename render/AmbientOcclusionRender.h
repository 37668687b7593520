#pragma once

// The ambient occlusion term that lighting reads: screen-space occlusion from the
// frame's depth and normals, or occlusion traced against the scene through the trace
// back end, optionally with a hit distance that a bilateral filter then uses. Results
// are single-channel visibility (1 unoccluded) in "AO", or in the caller's texture for
// the ray-traced occlusion view (component view 21).
//
// Inputs: depth is the prepass's linear view-axis depth (scene units, R32F, 0 where
// nothing was drawn); normals are view-space unit normals in xyz. Passes read the
// current projection and view from the device layer's matrix stacks.
//
// Main thread only.

#include "core/SmartReference.h"
#include "render/RayTracingFeatures.h"
#include "rux/src/Output.h"
#include "rux/src/Sampler.h"
#include "rux/src/Texture.h"
#include "rux/src/TextureDesc.h"

#include <cstdint>

namespace qorv {

class LDSampler;
class ShaderResource;
class TraceBackend;
struct SceneRenderOptions;
struct View;

class AmbientOcclusionRender : public SmartReferenceObject {
public:
    struct Params {
        rux::Texture* depth = nullptr;
        rux::Texture* normal = nullptr;
        rux::Texture* vertexNormal = nullptr;  // ray-traced only
        uint32_t frameIndex = 0;
        uint32_t sampleIndex = 0;
        // The sub-pixel offset (pixels) the prepass was drawn with: positions are
        // reconstructed where the surface really is, not half a pixel off along slopes.
        float jitter[2] = {0.0f, 0.0f};
    };
    struct ParamsRT : Params {
        const LDSampler* sampler = nullptr;
        bool filtered = false;  // trace with distances for filter() to clean up
    };

    // The textures at the view's size and the outputs the passes write through.
    struct Backing {
        rux::Texture ao;
        rux::Texture temp;
        rux::Texture distance;
        rux::Output aoTarget;         // SSAO draws into "AO"
        rux::Output tempAndDistance;  // filtered RTAO
        rux::Output aoCompute;        // plain RTAO
        rux::Output callerCompute;    // RTAO into the caller's texture
        rux::Output callerFilter;     // the filter into the caller's texture
        rux::Output aoFilter;         // the filter into "AO"
        rux::Texture* caller = nullptr;
        rux::TextureDesc callerDesc;

        // False when a texture or output could not be made (logged by the device layer).
        // The caller's texture is looked at again when its pointer or description changes.
        bool resize(const View& view, bool rayTraced, rux::Texture* target);
        void release();
    };

    // The ray-traced values after the occlusion view's own options took their place.
    struct RTValues {
        float strength = 1.0f;
        bool limitDistance = false;
        float maxDistance = 100.0f;
        float rayOffset = 0.0f;
    };

    // The filter's lattice generators, one per sample index modulo 100.
    static const int32_t kMinDiscrepancy[100];
    static constexpr int32_t kOcclusionView = 21;

    explicit AmbientOcclusionRender(TraceBackend* traceBackend);
    ~AmbientOcclusionRender() override;

    static bool willRender(const SceneRenderOptions& options);
    // Follows the view size and occlusion mode; frees every texture when occlusion is off.
    void resizeBuffers(const SceneRenderOptions& options, rux::Texture* target);
    // Builds the three traced programs for the back end's features.
    void buildTraceShaders(const RayTracingFeatures& features);

    // The raster frame's occlusion step, between prepass and lighting: traced occlusion
    // (group "RTAO", then "RTAO Filter" in filtered mode) for mode 2 with a positive
    // traced strength and a trace back end, screen-space occlusion (group "SSAO") for
    // mode 1 with a positive strength; otherwise nothing, and "AO" keeps its content.
    // Returns whether a pass ran.
    bool renderFrame(const SceneRenderOptions& options, const ParamsRT& params);

    void renderSSAO(const SceneRenderOptions& options, const Params& params);
    void renderRTAO(const SceneRenderOptions& options, const ParamsRT& params);
    void filter(const SceneRenderOptions& options, const Params& params);

    // ---- values the passes bind, computed apart from binding ----
    // View position of texture coordinate (u, v) at linear depth d: xy = (uv * u.xy +
    // u.zw) * (perspective ? d : 1), z = -d. The y terms carry the texture-origin flip.
    static void unprojectVector(const View& view, bool topOrigin, float out[4]);
    // The same for a picture whose projection was offset by `jitter` pixels.
    static void unprojectVector(const View& view, bool topOrigin, const float jitter[2], float out[4]);
    static RTValues rtValues(const SceneRenderOptions& options);
    static void occlusionParams(const SceneRenderOptions& options, uint32_t frameIndex, float out[4]);
    static void sampleParams(const SceneRenderOptions& options, uint32_t sampleIndex, int32_t out[3]);
    static int32_t latticeGenerator(uint32_t sampleIndex);

    Backing& getBacking() { return mBacking; }
    const RayTracingFeatures& getFirstHitFeatures() const { return mFirstHitFeatures; }
    const RayTracingFeatures& getDistanceFeatures() const { return mDistanceFeatures; }

private:
    void bindCommon(const SceneRenderOptions& options);

    TraceBackend* mTraceBackend = nullptr;
    SmartReference<ShaderResource> mSSAO;
    SmartReference<ShaderResource> mPrepassRT;
    SmartReference<ShaderResource> mPlainRT;
    SmartReference<ShaderResource> mDistanceRT;
    SmartReference<ShaderResource> mFilter;
    RayTracingFeatures mFirstHitFeatures;
    RayTracingFeatures mDistanceFeatures;
    rux::Sampler mSampler;
    Backing mBacking;
};

}  // namespace qorv
