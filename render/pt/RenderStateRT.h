#pragma once

// The path tracer's per-sample CPU state: where primary hits come from, the bounce
// limits after the component view, the sampler dimension, random word and flags of
// the bounce being traced, and the radiance channels the shading passes write and the
// composite shows.

#include "render/RenderState.h"

#include <cstdint>

namespace qorv {

class RenderStateRT : public RenderState {
public:
    enum PrimarySource : uint32_t { PRIMARY_PREPASS = 0, PRIMARY_CAMERA_RAYS = 1, PRIMARY_BAKE = 2 };
    // The traversal flag the prepass leaves out when refraction is hidden from camera.
    static constexpr uint32_t kRefractionTraversal = 4;

    // The state of one render call; reads whether the scene holds fog (defined with the
    // scene model).
    RenderStateRT(const SceneRenderOptions& o, const Scene* scene, uint64_t accumulatedSamples, uint32_t frameOffset);
    // A state without a scene, for callers that know whether fog is present.
    RenderStateRT(const SceneRenderOptions& o, bool sceneHasFog) : RenderState(o) { initRT(o, sceneHasFog); }

    uint32_t primarySource = PRIMARY_PREPASS;
    uint32_t excludedTraversalFlags = 0;
    uint32_t maxBounces = 0;
    int32_t maxTransmissionBounces = 0;  // -1: no material of the frame transmits
    uint32_t samplerDimension = 0;
    uint32_t bounceRandom = 0;  // "uRandomSeed"
    uint32_t traceFlags = 0;    // "uTraceFlags"
    uint32_t primaryOutputChannel = 0;
    uint32_t secondaryOutputChannels[2] = {0, 0};
    uint32_t compositeChannel = 0;
    uint32_t sortedPair = 0;

    // Radiance channels the frame backing needs for a view mode: two for the
    // indirect-only views, else one.
    static uint32_t radianceChannelsFor(int32_t viewMode);

    // Trace flag bits ("uTraceFlags") the shading passes read.
    enum TraceFlag : uint32_t {
        TRACE_REFLECTION_FOLLOWS = 1u << 0,    // a reflection bounce follows this shading
        TRACE_TRANSMISSION_FOLLOWS = 1u << 1,  // a transmission bounce follows it
        TRACE_AFTER_SECOND_HIT = 1u << 2,      // the hits shaded lie beyond the first bounce
        TRACE_DEEP = 1u << 3,                  // beyond the seventh bounce
        TRACE_FIRST_INDIRECT_CHANNEL = 1u << 4 // first bounce of an indirect-only view
    };
    // Before the primary hits are shaded: bounce 0, the first sampler dimension and the
    // flags of what follows them.
    void startPrimaryShading();
    // After the camera rays: a lens takes four sampler dimensions.
    void afterCameraRays(bool lens) { samplerDimension += lens ? 4u : 0u; }
    // Before the shading of bounce b + 1, b the bounce just traced: its index, its first
    // sampler dimension (each bounce takes 4 a light candidate, 4 more, and 4 more with
    // transmission traversal) and its flags.
    void startSecondaryShading(uint32_t tracedBounce, uint32_t candidates, bool transmissionTraversal);

private:
    // Primary source from depth of field and fog, then the bounce limits, excluded
    // traversal and channels of the component view.
    void initRT(const SceneRenderOptions& o, bool sceneHasFog);
};

}  // namespace qorv
