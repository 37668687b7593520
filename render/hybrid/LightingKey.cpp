/*
 * Folds a scene's sky, lights, renderables and render options into one 32-bit feature word and
 * turns such a word into shader defines. lightingKeyFeatures starts from zero and only ORs bits
 * in, so the word tells what occurs somewhere in the scene, not which light or object has it. The
 * define builders read that word and append to the description's list, so the order of their calls
 * is the order of the defines. Sky and light bits have fixed places; the rest come from the
 * caller's LightingKeyBits, which must be the same when a word is built and when it is read.
 */
#include "render/hybrid/LightingKey.h"

#include "material/Material.h"
#include "render/Light.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderTypes.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

namespace {

// Needs every bit of the mask, not just one, so a shape can be tested together with AreaLights in
// one call. A mask of zero matches any word.
bool lightingKeyHas(uint32_t features, uint32_t bits) { return (features & bits) == bits; }

// The area bit is taken before the kind is checked, so a light of another type still counts as an
// area light. A rectangular light of type 2 with area and no gel gives AreaLights | PointLights |
// PointLightsRectangular, 0x4 + 0x8 + 0x20 = 0x2C.
uint32_t lightingKeyLightBits(const Light& light)
{
    uint32_t word = light.getShapeSurfaceArea() > 0.0f ? LightingKey::AreaLights : 0u;
    // Point and spot lights, or distant ones: the kind, its round or rectangular shape,
    // its gel.
    const bool point = light.type == 1 || light.type == 2;
    if (!point && light.type != 0)
        return word;
    word |= point ? LightingKey::PointLights : LightingKey::DistantLights;
    if (light.shape == 0)
        word |= point ? LightingKey::PointLightsSpherical : LightingKey::DistantLightsDisk;
    if (light.shape == 1)
        word |= point ? LightingKey::PointLightsRectangular : LightingKey::DistantLightsRectangular;
    if (light.hasGel())
        word |= point ? LightingKey::PointLightsWithGels : LightingKey::DistantLightsWithGels;
    return word;
}

}  // namespace

uint32_t lightingKeyFeatures(const LightingKeyBits& bits, const LightingKey::SceneTraits& scene,
                             const SceneRenderOptions& o, const RenderableSet& renderables,
                             Slice<const Light* const> lights)
{
    uint32_t word = 0;
    auto set = [&word](uint32_t b, bool on) {
        if (on)
            word |= b;
    };
    set(LightingKey::SkyLight, scene.skyBrightness > 1e-8f);
    set(bits.backdrop, o.dofMode == 2 && scene.hasBackdrops);
    set(bits.componentShading, o.componentViewMode != 0);
    set(bits.skyImportanceSampling, scene.skyImportanceMap);
    if (!o.lightmapMode) {
        // 255 renderables take the 8-bit index, 256 to 65535 the 16-bit one, and 65536 or more set
        // neither bit. An empty set counts as 8-bit.
        const size_t count = renderables.renderables.size();
        set(bits.objectIndex8, count < 256);
        set(bits.objectIndex16, count >= 256 && count <= 65535);
    }
    for (const Light* light : lights)
        if (light)
            word |= lightingKeyLightBits(*light);
    for (const RenderableInfo& info : renderables.renderables) {
        const SubMeshRenderable* r = info.renderable;
        // An override hides the renderable's own material, so only the differentials of the
        // material in effect count.
        const Material* material = r ? (r->overrideMaterial ? r->overrideMaterial.get() : r->material.get()) : nullptr;
        if (!material)
            continue;
        // Bit 0 stands for texture differentials and bit 1 for normal ones; a value of 3 sets
        // both.
        const uint32_t differentials = material->getDifferentials();
        set(bits.differentialTexture, differentials & 1);
        set(bits.differentialNormal, differentials & 2);
    }
    return word;
}

void addLightingBindingDefines(ShaderResourceDesc& desc, uint32_t features)
{
    auto add = [&desc](const char* name) { desc.defines.emplace_back(name); };
    if (lightingKeyHas(features, LightingKey::UniformBinding)) {
        add("MATERIAL_BINDING_UNIFORM");
        add("MATERIAL_TEXTURE_UNIFORM");
        add("MATERIAL_MESH_UNIFORM");
    }
    if (lightingKeyHas(features, LightingKey::SkyLight))
        add("SceneHasSkyLight");
}

void addLightingLightDefines(ShaderResourceDesc& desc, uint32_t features)
{
    auto has = [features](uint32_t bits) { return lightingKeyHas(features, bits); };
    if (has(LightingKey::AreaLights))
        desc.defines.emplace_back("SceneHasAreaLights");
    // A kind's bit, then its round, rectangular and gel bits, each with its define; the
    // shapes count only with AreaLights.
    struct KindDefines {
        uint32_t bits[4];
        const char* names[4];
    };
    static const KindDefines kLightingKeyKinds[] = {
        {{LightingKey::PointLights, LightingKey::PointLightsSpherical, LightingKey::PointLightsRectangular,
          LightingKey::PointLightsWithGels},
         {"SceneHasPointLights", "SceneHasPointLights_Spherical", "SceneHasPointLights_Rectangular",
          "SceneHasPointLights_WithGels"}},
        {{LightingKey::DistantLights, LightingKey::DistantLightsDisk, LightingKey::DistantLightsRectangular,
          LightingKey::DistantLightsWithGels},
         {"SceneHasDistantLights", "SceneHasDistantLights_Disk", "SceneHasDistantLights_Rectangular",
          "SceneHasDistantLights_WithGels"}},
    };
    for (const KindDefines& kind : kLightingKeyKinds) {
        if (!has(kind.bits[0]))
            continue;
        desc.defines.emplace_back(kind.names[0]);
        // Indices 1 and 2 are the shapes, index 3 the gel, which needs no area. PointLights |
        // PointLightsSpherical without AreaLights, 0x18, gives just SceneHasPointLights.
        for (int i = 1; i < 4; ++i)
            if (has(kind.bits[i] | (i < 3 ? LightingKey::AreaLights : 0u)))
                desc.defines.emplace_back(kind.names[i]);
    }
}

void addLightingDifferentialDefines(ShaderResourceDesc& desc, const LightingKeyBits& bits, uint32_t features)
{
    auto add = [&desc](const char* name) { desc.defines.emplace_back(name); };
    // Both masks must be nonzero: lightingKeyHas accepts a zero mask for any word, so the define
    // would then appear in each permutation.
    const bool texture = lightingKeyHas(features, bits.differentialTexture);
    const bool normal = lightingKeyHas(features, bits.differentialNormal);
    if (texture || normal)
        add("Differentials");
    if (texture) {
        add("DifferentialTexture");
        add("MATERIAL_TEXTURE_GRADS");
    }
    if (normal)
        add("DifferentialNormal");
}

}  // namespace qorv
