#include "render/pt/SPLightingRT.h"

#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "render/Light.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderTypes.h"

#include <string>

namespace qorv {

namespace {

// The transmission slot's first-layer depth, 0 when the subroutine has none.
float ptTransmissionDepth(const MaterialSubroutine& sub)
{
    float depth = 0.0f;
    return sub.getValueFloat("Depth (cm)", depth, 0) ? depth : 0.0f;
}

}  // namespace

SPLightingRT::SPLightingRT(const SceneTraits& scene, const SceneRenderOptions& o, const RenderableSet& renderables,
                           Slice<const Light* const> lights, bool hasFog)
{
    setFeature(SkyLight, scene.skyBrightness > 1e-8f);
    setFeature(Backdrop, o.dofMode == 2 && scene.hasBackdrops);
    setFeature(ComponentShading, o.componentViewMode != 0);
    setFeature(SkyImportanceSampling, scene.skyImportanceMap);
    setFeature(AdvancedLightSampling, o.raytraceAdvancedSampling);
    setFeature(OutputFeatures, o.denoise.rayTraceDenoiseMode > 0 && o.denoise.rayTraceDenoiseQuality > 0);
    candidates = o.raytraceAdvancedSampling ? 8u : 1u;
    if (!o.lightmapMode) {
        const size_t count = renderables.renderables.size();
        setFeature(ObjectIndex8, count < 256);
        setFeature(ObjectIndex16, count >= 256 && count <= 65535);
    }
    for (const Light* light : lights) {
        if (!light)
            continue;
        if (light->type == 1 || light->type == 2) {
            setFeature(PointLights, true);
            if (light->shape == 0)
                setFeature(PointLightsSpherical, true);
            if (light->shape == 1)
                setFeature(PointLightsRectangular, true);
            if (light->hasGel())
                setFeature(PointLightsWithGels, true);
        } else if (light->type == 0) {
            setFeature(DistantLights, true);
            if (light->shape == 0)
                setFeature(DistantLightsDisk, true);
            if (light->shape == 1)
                setFeature(DistantLightsRectangular, true);
            if (light->hasGel())
                setFeature(DistantLightsWithGels, true);
        }
        if (light->getShapeSurfaceArea() > 0.0f)
            setFeature(AreaLights, true);
        if (!light->castShadows)
            setFeature(LightsNotCastingShadows, true);
    }
    for (const RenderableInfo& info : renderables.renderables) {
        if (info.flags & RenderableInfo::HairStrands)
            hasTransmission = true;
        const SubMeshRenderable* r = info.renderable;
        const Material* material = r ? (r->overrideMaterial ? r->overrideMaterial.get() : r->material.get()) : nullptr;
        if (!material)
            continue;
        const uint32_t differentials = material->getDifferentials();
        if (differentials & 1)
            setFeature(DifferentialTexture, true);
        if (differentials & 2)
            setFeature(DifferentialNormal, true);
        if (o.lightmapMode)
            continue;
        const MaterialSubroutine* sub = material->getSubroutine(SlotTransmission);
        if (!sub)
            continue;
        hasTransmission = true;
        if (sub->getVolumetricHint()) {
            setFeature(TrackMediumScatter | TrackMediumExtinction, true);
            volumetric = true;
        } else if (ptTransmissionDepth(*sub) > 0.0f) {
            setFeature(TrackMediumExtinction, true);
        }
        if (sub->getTraversalFlags() & 2)
            transmissionTraversal = true;
    }
    if (hasFog) {
        setFeature(VolumetricFog | TrackMediumScatter | TrackMediumExtinction, true);
        volumetric = true;
    }
}

void SPLightingRT::setFeature(uint32_t bits, bool on)
{
    uint32_t word = getFeatures();
    word = on ? word | bits : word & ~bits;
    features = uint16_t(word & 0xffffu);
    features2 = uint8_t((word >> 16) & 0xffu);
}

void SPLightingRT::makeDesc(ShaderResourceDesc& desc) const
{
    auto add = [&desc](const char* name) { desc.defines.emplace_back(name); };
    if (has(UniformBinding)) {
        add("MATERIAL_BINDING_UNIFORM");
        add("MATERIAL_TEXTURE_UNIFORM");
        add("MATERIAL_MESH_UNIFORM");
    }
    if (has(SkyLight))
        add("SceneHasSkyLight");
    if (has(AreaLights))
        add("SceneHasAreaLights");
    if (has(PointLights))
        add("SceneHasPointLights");
    if (has(PointLightsSpherical | AreaLights | PointLights))
        add("SceneHasPointLights_Spherical");
    if (has(PointLightsRectangular | AreaLights | PointLights))
        add("SceneHasPointLights_Rectangular");
    if (has(PointLightsWithGels | PointLights))
        add("SceneHasPointLights_WithGels");
    if (has(DistantLights))
        add("SceneHasDistantLights");
    if (has(DistantLightsDisk | AreaLights | DistantLights))
        add("SceneHasDistantLights_Disk");
    if (has(DistantLightsRectangular | AreaLights | DistantLights))
        add("SceneHasDistantLights_Rectangular");
    if (has(DistantLightsWithGels | DistantLights))
        add("SceneHasDistantLights_WithGels");
    if (has(LightsNotCastingShadows))
        add("SceneHasLightsNotCastingShadows");
    if (has(Backdrop))
        add("SceneHasBackdrop");
    if (has(VolumetricFog))
        add("SceneHasVolumetricFog");
    if (has(ComponentShading))
        add("ComponentShading");
    if (has(SkyImportanceSampling))
        add("SkyImportanceSampling");
    if (has(AdvancedLightSampling)) {
        add("AdvancedLightSampling");
        desc.defines.emplace_back("MaxLightSamplingCandidates", std::to_string(candidates).c_str());
    }
    if (has(DifferentialTexture) || has(DifferentialNormal))
        add("Differentials");
    if (has(DifferentialTexture)) {
        add("DifferentialTexture");
        add("MATERIAL_TEXTURE_GRADS");
    }
    if (has(DifferentialNormal))
        add("DifferentialNormal");
    if (has(TrackMediumScatter))
        add("TrackMediumScatter");
    if (has(TrackMediumExtinction))
        add("TrackMediumExtinction");
    if (has(OutputFeatures))
        add("OutputFeatures");
    if (has(ObjectIndex8))
        add("TypedObjectIndexLoad8");
    if (has(ObjectIndex16))
        add("TypedObjectIndexLoad16");
}

bool SPLightingRT::traceSettingsChanged(const SPLightingRT& a, const SPLightingRT& b)
{
    const uint32_t wa = a.getFeatures();
    const uint32_t wb = b.getFeatures();
    if ((wa ^ wb) & (SkyLight | VolumetricFog | SkyImportanceSampling))
        return true;
    // Exactly the conditions under which makeDesc adds a light-kind define.
    auto lightDefines = [](uint32_t w) {
        const uint32_t all[] = {0x1Cu, 0x2Cu, 0x48u, 0x184u, 0x284u, 0x480u};
        uint32_t bits = (w & 0x8u) ? 0u : 1u;
        bits |= (w & 0x80u) ? 0u : 2u;
        uint32_t bit = 4u;
        for (uint32_t mask : all) {
            if ((w & mask) == mask)
                bits |= bit;
            bit <<= 1;
        }
        return bits;
    };
    return lightDefines(wa) != lightDefines(wb);
}

}  // namespace qorv
