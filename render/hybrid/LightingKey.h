#pragma once

// What the lighting permutations of the path tracer and the hybrid renderer build alike:
// the light-kind bits (the low eleven, at the same places in both feature words), the
// scene's bits, the object index width and the material differentials, and the defines
// those bits give. The bits past the light kinds sit at different places in the two
// words, so each permutation names its own in a LightingKeyBits.

#include "core/Slice.h"

#include <cstdint>

namespace qorv {

class Light;
class RenderableSet;
class Scene;
struct ShaderResourceDesc;
struct SceneRenderOptions;

struct LightingKey {
    // Plain words rather than an enumeration, so that they combine with either
    // permutation's own feature enumeration without a cast.
    static constexpr uint32_t UniformBinding = 1u << 0;
    static constexpr uint32_t SkyLight = 1u << 1;
    static constexpr uint32_t AreaLights = 1u << 2;
    static constexpr uint32_t PointLights = 1u << 3;
    static constexpr uint32_t PointLightsSpherical = 1u << 4;
    static constexpr uint32_t PointLightsRectangular = 1u << 5;
    static constexpr uint32_t PointLightsWithGels = 1u << 6;
    static constexpr uint32_t DistantLights = 1u << 7;
    static constexpr uint32_t DistantLightsDisk = 1u << 8;
    static constexpr uint32_t DistantLightsRectangular = 1u << 9;
    static constexpr uint32_t DistantLightsWithGels = 1u << 10;

    // What a permutation reads of the scene itself.
    struct SceneTraits {
        float skyBrightness = 0.0f;
        bool skyImportanceMap = false;
        bool hasBackdrops = false;
    };
    // The scene's active sky and its backdrops (scene/SceneRenderRTLighting.cpp).
    static SceneTraits traitsOf(const Scene& scene);
};

// Where one permutation keeps the bits past the light kinds.
struct LightingKeyBits {
    uint32_t backdrop;
    uint32_t componentShading;
    uint32_t skyImportanceSampling;
    uint32_t differentialTexture;
    uint32_t differentialNormal;
    uint32_t objectIndex8;
    uint32_t objectIndex16;
};

// The bits both permutations set from the same inputs: the sky, backdrop, component
// view and importance map; the object index width (none in light-map mode, where
// objects are indexed in 32 bits whatever the count); each light's kind, shape, gel and
// area (null lights skipped); the differentials of every renderable's material.
uint32_t lightingKeyFeatures(const LightingKeyBits& bits, const LightingKey::SceneTraits& scene,
                             const SceneRenderOptions& options, const RenderableSet& renderables,
                             Slice<const Light* const> lights);

// "MATERIAL_BINDING_UNIFORM", "MATERIAL_TEXTURE_UNIFORM" and "MATERIAL_MESH_UNIFORM"
// for UniformBinding, then "SceneHasSkyLight".
void addLightingBindingDefines(ShaderResourceDesc& desc, uint32_t features);
// "SceneHasAreaLights", then each light kind with the shapes and gels inside it: a
// shape's define needs the kind, the shape and AreaLights.
void addLightingLightDefines(ShaderResourceDesc& desc, uint32_t features);
// "Differentials" for either kind, then "DifferentialTexture" with
// "MATERIAL_TEXTURE_GRADS", then "DifferentialNormal".
void addLightingDifferentialDefines(ShaderResourceDesc& desc, const LightingKeyBits& bits, uint32_t features);

}  // namespace qorv
