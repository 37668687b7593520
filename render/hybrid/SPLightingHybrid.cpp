/*
 * Builds the lighting permutation key and turns it into shader defines. The constructor ORs in the
 * bits that lightingKeyFeatures finds, then sets or clears the bits of the frame choices and
 * options, and last scans the lights for their shapes. makeDesc reads nothing but the finished
 * feature word, so keys with equal words yield equal define lists.
 */
#include "render/hybrid/SPLightingHybrid.h"

#include "material/Material.h"
#include "render/Light.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderTypes.h"
#include "render/hybrid/RenderStateHybrid.h"

namespace qorv {

namespace {

// Tells the shared lighting-key helpers which bits of this class's word to use, both when the key
// is built and when the differential defines are written.
const LightingKeyBits kHybridLightingKeyBits{
    SPLightingHybrid::Backdrop,           SPLightingHybrid::ComponentShading, SPLightingHybrid::SkyImportanceSampling,
    SPLightingHybrid::DifferentialTexture, SPLightingHybrid::DifferentialNormal, SPLightingHybrid::ObjectIndex8,
    SPLightingHybrid::ObjectIndex16};

}  // namespace

SPLightingHybrid::SPLightingHybrid(const SceneTraits& scene, const SceneRenderOptions& o,
                                   const RenderableSet& renderables, Slice<const Light* const> lights,
                                   const FrameChoices& choices)
{
    setFeature(lightingKeyFeatures(kHybridLightingKeyBits, scene, o, renderables, lights), true);
    setFeature(RadianceCache, choices.radianceCache && !o.finalRender);
    setFeature(Checkerboard, choices.checkerboard);
    setFeature(LowResGI, choices.lowResGI);
    setFeature(HairStrands, choices.hairStrands);
    // Effective quality 2 or a final render turns this on; either is enough.
    setFeature(SecondaryHitGBuffer, RenderStateHybrid::effectiveQuality(o) == 2 || o.finalRender);
    setFeature(RayTracedRefraction, o.hRtRfr);
    // Shape bits are independent of the light's kind and accumulate over the list, so one sphere
    // and one rectangle set both. Null entries are skipped, and a shape other than 0 or 1 sets
    // neither bit.
    for (const Light* light : lights) {
        if (!light)
            continue;
        if (light->shape == 0)
            setFeature(SphereLights, true);
        if (light->shape == 1)
            setFeature(RectLights, true);
    }
}

// The order of the defines is fixed: the tests compare the whole list in sequence.
void SPLightingHybrid::makeDesc(ShaderResourceDesc& desc) const
{
    auto add = [&desc](const char* name) { desc.defines.emplace_back(name); };
    addLightingBindingDefines(desc, features);
    if (has(SphereLights))
        add("SceneHasSphereLights");
    if (has(RectLights))
        add("SceneHasRectLights");
    addLightingLightDefines(desc, features);
    if (has(HairStrands))
        add("SceneHasHairStrands");
    if (has(SecondaryHitGBuffer))
        add("HybridSecondaryHitGBuffer");
    if (has(RadianceCache))
        add("HybridRadianceCache");
    if (has(RayTracedRefraction))
        add("HybridRayTracedRefraction");
    // One bit drives both checkerboard defines, so diffuse GI and specular switch together.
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
    addLightingDifferentialDefines(desc, kHybridLightingKeyBits, features);
    if (has(ObjectIndex8))
        add("TypedObjectIndexLoad8");
    if (has(ObjectIndex16))
        add("TypedObjectIndexLoad16");
}

}  // namespace qorv
