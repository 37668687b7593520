/*
 * Folds the scene traits, render options, renderables and lights into one feature word, then turns
 * that word into shader defines. The constructor gathers the bits through setFeature, which splits
 * them over two stored fields, and getFeatures joins them again for makeDesc, the hash and
 * traceSettingsChanged. The candidate count and the three transmission flags sit beside the word,
 * outside the hash.
 */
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

// Tells the shared lighting-key helpers where this permutation keeps their bits. The constructor
// and makeDesc have to use the same table, or a bit set by one would be read as another feature by
// the other.
const LightingKeyBits kPtLightingKeyBits{SPLightingRT::Backdrop,           SPLightingRT::ComponentShading,
                                         SPLightingRT::SkyImportanceSampling, SPLightingRT::DifferentialTexture,
                                         SPLightingRT::DifferentialNormal,  SPLightingRT::ObjectIndex8,
                                         SPLightingRT::ObjectIndex16};

}  // namespace

SPLightingRT::SPLightingRT(const SceneTraits& scene, const SceneRenderOptions& o, const RenderableSet& renderables,
                           Slice<const Light* const> lights, bool hasFog)
{
    setFeature(lightingKeyFeatures(kPtLightingKeyBits, scene, o, renderables, lights), true);
    setFeature(AdvancedLightSampling, o.raytraceAdvancedSampling);
    setFeature(OutputFeatures, o.denoise.rayTraceDenoiseMode > 0 && o.denoise.rayTraceDenoiseQuality > 0);
    // The hash leaves this count out, so it has to stay a function of the AdvancedLightSampling
    // bit: 8 with it, 1 without. Otherwise two different define sets would share one hash.
    candidates = o.raytraceAdvancedSampling ? 8u : 1u;
    for (const Light* light : lights)
        if (light && !light->castShadows)
            setFeature(LightsNotCastingShadows, true);
    for (const RenderableInfo& info : renderables.renderables) {
        // Hair counts as transmission before the material is looked at, so it does so in lightmap
        // mode too.
        if (info.flags & RenderableInfo::HairStrands)
            hasTransmission = true;
        const SubMeshRenderable* r = info.renderable;
        const Material* material = r ? (r->overrideMaterial ? r->overrideMaterial.get() : r->material.get()) : nullptr;
        if (!material || o.lightmapMode)
            continue;
        const MaterialSubroutine* sub = material->getSubroutine(SlotTransmission);
        if (!sub)
            continue;
        hasTransmission = true;
        // The hint wins over the depth: a volumetric slot tracks scatter and extinction, a plain
        // one with a depth of 2 tracks extinction alone, and one with depth 0 tracks neither.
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
    // Works on the joined word so that one call can set bits on both sides of the 16-bit split: 1u
    // << 16 lands in bit 0 of features2. Bits above 23 are dropped.
    uint32_t word = getFeatures();
    word = on ? word | bits : word & ~bits;
    features = uint16_t(word & 0xffffu);
    features2 = uint8_t((word >> 16) & 0xffu);
}

void SPLightingRT::makeDesc(ShaderResourceDesc& desc) const
{
    auto add = [&desc](const char* name) { desc.defines.emplace_back(name); };
    addLightingBindingDefines(desc, getFeatures());
    addLightingLightDefines(desc, getFeatures());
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
    addLightingDifferentialDefines(desc, kPtLightingKeyBits, getFeatures());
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
        // A mask counts only when all its bits are set. For example 0x18 yields 2, while 0x1C also
        // matches the first mask and yields 6, so adding 0x4 is a change there. Alone, 0x4 yields
        // 3, the same as an empty word.
        const uint32_t all[] = {0x1Cu, 0x2Cu, 0x48u, 0x184u, 0x284u, 0x480u};
        // These two are stored inverted, which makes no difference because the results are only
        // compared with each other.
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
