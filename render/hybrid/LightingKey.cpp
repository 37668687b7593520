#include "render/hybrid/LightingKey.h"

#include "material/Material.h"
#include "render/Light.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderTypes.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

namespace {

bool lightingKeyHas(uint32_t features, uint32_t bits) { return (features & bits) == bits; }

uint32_t lightingKeyLightBits(const Light& light)
{
    uint32_t word = 0;
    if (light.type == 1 || light.type == 2) {
        word |= LightingKey::PointLights;
        if (light.shape == 0)
            word |= LightingKey::PointLightsSpherical;
        if (light.shape == 1)
            word |= LightingKey::PointLightsRectangular;
        if (light.hasGel())
            word |= LightingKey::PointLightsWithGels;
    } else if (light.type == 0) {
        word |= LightingKey::DistantLights;
        if (light.shape == 0)
            word |= LightingKey::DistantLightsDisk;
        if (light.shape == 1)
            word |= LightingKey::DistantLightsRectangular;
        if (light.hasGel())
            word |= LightingKey::DistantLightsWithGels;
    }
    if (light.getShapeSurfaceArea() > 0.0f)
        word |= LightingKey::AreaLights;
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
        const size_t count = renderables.renderables.size();
        set(bits.objectIndex8, count < 256);
        set(bits.objectIndex16, count >= 256 && count <= 65535);
    }
    for (const Light* light : lights)
        if (light)
            word |= lightingKeyLightBits(*light);
    for (const RenderableInfo& info : renderables.renderables) {
        const SubMeshRenderable* r = info.renderable;
        const Material* material = r ? (r->overrideMaterial ? r->overrideMaterial.get() : r->material.get()) : nullptr;
        if (!material)
            continue;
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
    auto add = [&desc](const char* name) { desc.defines.emplace_back(name); };
    auto has = [features](uint32_t bits) { return lightingKeyHas(features, bits); };
    if (has(LightingKey::AreaLights))
        add("SceneHasAreaLights");
    if (has(LightingKey::PointLights)) {
        add("SceneHasPointLights");
        if (has(LightingKey::PointLightsSpherical | LightingKey::AreaLights))
            add("SceneHasPointLights_Spherical");
        if (has(LightingKey::PointLightsRectangular | LightingKey::AreaLights))
            add("SceneHasPointLights_Rectangular");
        if (has(LightingKey::PointLightsWithGels))
            add("SceneHasPointLights_WithGels");
    }
    if (has(LightingKey::DistantLights)) {
        add("SceneHasDistantLights");
        if (has(LightingKey::DistantLightsDisk | LightingKey::AreaLights))
            add("SceneHasDistantLights_Disk");
        if (has(LightingKey::DistantLightsRectangular | LightingKey::AreaLights))
            add("SceneHasDistantLights_Rectangular");
        if (has(LightingKey::DistantLightsWithGels))
            add("SceneHasDistantLights_WithGels");
    }
}

void addLightingDifferentialDefines(ShaderResourceDesc& desc, const LightingKeyBits& bits, uint32_t features)
{
    auto add = [&desc](const char* name) { desc.defines.emplace_back(name); };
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
