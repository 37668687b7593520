#pragma once

// The lighting permutation of the path tracer: a 24-bit feature word from the scene,
// the render options, the renderables and the lights, which becomes the defines of the
// trace programs and of the material shading passes. The hash is the feature word.

#include "core/Slice.h"
#include "render/ShaderPermutation.h"
#include "render/hybrid/LightingKey.h"

#include <cstdint>

namespace qorv {

class Light;
class RenderableSet;
class Scene;
struct SceneRenderOptions;

class SPLightingRT : public ShaderPermutation, public LightingKey {
public:
    enum Feature : uint32_t {
    // The light-kind bits 0 to 10 come from LightingKey.
        LightsNotCastingShadows = 1u << 11,
        Backdrop = 1u << 12,
        VolumetricFog = 1u << 13,
        ComponentShading = 1u << 14,
        SkyImportanceSampling = 1u << 15,
        AdvancedLightSampling = 1u << 16,
        DifferentialTexture = 1u << 17,
        DifferentialNormal = 1u << 18,
        TrackMediumScatter = 1u << 19,
        TrackMediumExtinction = 1u << 20,
        OutputFeatures = 1u << 21,
        ObjectIndex8 = 1u << 22,
        ObjectIndex16 = 1u << 23,
    };


    SPLightingRT() = default;
    SPLightingRT(const SceneTraits& scene, const SceneRenderOptions& options, const RenderableSet& renderables,
                 Slice<const Light* const> lights, bool hasFog);
    // Reads the traits of the scene's active sky and backdrop list (defined with the
    // scene model).
    SPLightingRT(const Scene& scene, const SceneRenderOptions& options, const RenderableSet& renderables,
                 Slice<const Light* const> lights, bool hasFog);

    void makeDesc(ShaderResourceDesc& desc) const override;
    uint64_t getHash() const override { return getFeatures(); }

    uint32_t getFeatures() const { return features | uint32_t(features2) << 16; }
    void setFeature(uint32_t bits, bool on);
    bool has(uint32_t bits) const { return (getFeatures() & bits) == bits; }

    // True when the two differ in anything the trace programs are built with: the sky,
    // fog and importance-sampling bits and the light-kind defines.
    static bool traceSettingsChanged(const SPLightingRT& a, const SPLightingRT& b);

    uint16_t features = 0;   // bits 0 to 15
    uint8_t features2 = 0;   // bits 16 to 23
    bool hasTransmission = false;
    bool volumetric = false;
    bool transmissionTraversal = false;
    uint32_t candidates = 1;
};

}  // namespace qorv
