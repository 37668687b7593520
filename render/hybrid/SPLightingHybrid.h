#pragma once

// The lighting permutation of the hybrid renderer: a 32-bit feature word from the scene,
// the render options, the renderables, the lights and the renderer's frame choices,
// which becomes the defines of the lighting, trace and resampling programs. The hash is
// the feature word.

#include "core/Slice.h"
#include "render/ShaderPermutation.h"
#include "render/hybrid/LightingKey.h"

#include <cstdint>

namespace qorv {

class Light;
class RenderableSet;
struct SceneRenderOptions;

class SPLightingHybrid : public ShaderPermutation, public LightingKey {
public:
    enum Feature : uint32_t {
    // The light-kind bits 0 to 10 come from LightingKey.
        SphereLights = 1u << 12,
        RectLights = 1u << 13,
        Backdrop = 1u << 14,
        HairStrands = 1u << 15,
        ComponentShading = 1u << 16,
        SkyImportanceSampling = 1u << 17,
        DifferentialTexture = 1u << 18,
        DifferentialNormal = 1u << 19,
        RadianceCache = 1u << 20,
        Checkerboard = 1u << 22,
        LowResGI = 1u << 23,
        SecondaryHitGBuffer = 1u << 24,
        RayTracedRefraction = 1u << 25,
        ObjectIndex8 = 1u << 26,
        ObjectIndex16 = 1u << 27,
    };

    // The renderer's frame choices.
    struct FrameChoices {
        bool hairStrands = false;
        bool checkerboard = false;
        bool lowResGI = false;
        bool radianceCache = false;  // ignored in a final render
    };

    SPLightingHybrid() = default;
    // Every bit starts clear, so equal inputs give equal keys in every process.
    SPLightingHybrid(const SceneTraits& scene, const SceneRenderOptions& options, const RenderableSet& renderables,
                     Slice<const Light* const> lights, const FrameChoices& choices);

    void makeDesc(ShaderResourceDesc& desc) const override;
    uint64_t getHash() const override { return features; }

    void setFeature(uint32_t bits, bool on) { features = on ? features | bits : features & ~bits; }
    bool has(uint32_t bits) const { return (features & bits) == bits; }

    uint32_t features = 0;
};

}  // namespace qorv
