#include "render/hybrid/SPLightingHybrid.h"

#include "material/Material.h"
#include "render/Light.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderTypes.h"
#include "render/hybrid/RenderStateHybrid.h"

namespace qorv {

SPLightingHybrid::SPLightingHybrid(const SceneTraits& scene, const SceneRenderOptions& o,
                                   const RenderableSet& renderables, Slice<const Light* const> lights,
                                   const FrameChoices& choices)
{
    setFeature(SkyLight, scene.skyBrightness > 1e-8f);
    setFeature(Backdrop, o.dofMode == 2 && scene.hasBackdrops);
    setFeature(ComponentShading, o.componentViewMode != 0);
    setFeature(SkyImportanceSampling, scene.skyImportanceMap);
    setFeature(RadianceCache, choices.radianceCache && !o.finalRender);
    setFeature(Checkerboard, choices.checkerboard);
    setFeature(LowResGI, choices.lowResGI);
    setFeature(HairStrands, choices.hairStrands);
    // Light maps index objects in 32 bits whatever the count.
    if (!o.lightmapMode) {
        const size_t count = renderables.renderables.size();
        setFeature(ObjectIndex8, count < 256);
        setFeature(ObjectIndex16, count >= 256 && count <= 65535);
    }
    setFeature(SecondaryHitGBuffer, RenderStateHybrid::effectiveQuality(o) == 2 || o.finalRender);
    setFeature(RayTracedRefraction, o.hRtRfr);
    for (const Light* light : lights) {
        if (!light)
            continue;
        if (light->shape == 0)
            setFeature(SphereLights, true);
        if (light->shape == 1)
            setFeature(RectLights, true);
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
    }
    for (const RenderableInfo& info : renderables.renderables) {
        const SubMeshRenderable* r = info.renderable;
        const Material* material = r ? (r->overrideMaterial ? r->overrideMaterial.get() : r->material.get()) : nullptr;
        if (!material)
            continue;
        const uint32_t differentials = material->getDifferentials();
        if (differentials & 1)
            setFeature(DifferentialTexture, true);
        if (differentials & 2)
            setFeature(DifferentialNormal, true);
    }
}

void SPLightingHybrid::makeDesc(ShaderResourceDesc& desc) const
{
    auto add = [&desc](const char* name) { desc.defines.emplace_back(name); };
    if (has(UniformBinding)) {
        add("MATERIAL_BINDING_UNIFORM");
        add("MATERIAL_TEXTURE_UNIFORM");
        add("MATERIAL_MESH_UNIFORM");
    }
    if (has(SkyLight))
        add("SceneHasSkyLight");
    if (has(SphereLights))
        add("SceneHasSphereLights");
    if (has(RectLights))
        add("SceneHasRectLights");
    if (has(AreaLights))
        add("SceneHasAreaLights");
    // Light shapes only matter inside their kind's block.
    if (has(PointLights)) {
        add("SceneHasPointLights");
        if (has(PointLightsSpherical | AreaLights))
            add("SceneHasPointLights_Spherical");
        if (has(PointLightsRectangular | AreaLights))
            add("SceneHasPointLights_Rectangular");
        if (has(PointLightsWithGels))
            add("SceneHasPointLights_WithGels");
    }
    if (has(DistantLights)) {
        add("SceneHasDistantLights");
        if (has(DistantLightsDisk | AreaLights))
            add("SceneHasDistantLights_Disk");
        if (has(DistantLightsRectangular | AreaLights))
            add("SceneHasDistantLights_Rectangular");
        if (has(DistantLightsWithGels))
            add("SceneHasDistantLights_WithGels");
    }
    if (has(HairStrands))
        add("SceneHasHairStrands");
    if (has(SecondaryHitGBuffer))
        add("HybridSecondaryHitGBuffer");
    if (has(RadianceCache))
        add("HybridRadianceCache");
    if (has(RayTracedRefraction))
        add("HybridRayTracedRefraction");
    if (has(Checkerboard)) {
        add("HybridDiffuseGICheckerboard");
        add("HybridSpecularCheckerboard");
    }
    if (has(LowResGI))
        add("HybridLowResGI");
    if (has(Backdrop))
        add("SceneHasBackdrop");
    if (has(ComponentShading))
        add("ComponentShading");
    if (has(SkyImportanceSampling))
        add("SkyImportanceSampling");
    if (has(DifferentialTexture) || has(DifferentialNormal))
        add("Differentials");
    if (has(DifferentialTexture)) {
        add("DifferentialTexture");
        add("MATERIAL_TEXTURE_GRADS");
    }
    if (has(DifferentialNormal))
        add("DifferentialNormal");
    if (has(ObjectIndex8))
        add("TypedObjectIndexLoad8");
    if (has(ObjectIndex16))
        add("TypedObjectIndexLoad16");
}

}  // namespace qorv
