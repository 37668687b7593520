/*
 * Ties the clouds generator's settings to scripts, storage, hashes and shader uniforms. One field
 * list drives both write and read, and one hash helper feeds both getHash and getMathHash; only
 * getHash goes on to mix in the gradients. Uniforms shared by the whole field are bound apart from
 * the two that change with the octave.
 */
#include "effects/EffectClouds.h"

#include "effects/EffectFactory.h"
#include "effects/GeneratorFields.h"
#include "rux/src/Render.h"
#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

namespace {

// Self is deduced const from write and mutable from read, so one list serves both directions. The
// labels are the stored names and may differ from the members: "contrast" holds intensity.
template <typename Self, typename Visit>
void cloudsBlockFields(Self& effect, Visit&& field)
{
    field("contrast", effect.intensity);
    field("unitcnt", effect.unitCount);
    field("scale", effect.scale);
    field("invert", effect.invert);
    field("grain", effect.granularity);
    field("warpamp", effect.warpAmount);
    field("warpfreq", effect.warpDetail);
    field("propwarp", effect.proportionalWarp);
    field("seed", effect.seed);
}

} // namespace

EffectClouds::EffectClouds()
    : EffectMapped("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectclouds.frag")
{
    resetDefaults();
    // Tracking takes the members' addresses. unitCount and proportionalWarp are not among the
    // eight names.
    pyVars.trackValue("intensity", &intensity);
    pyVars.trackValue("scale", &scale);
    pyVars.trackValue("invert", &invert);
    pyVars.trackValue("granularity", &granularity);
    pyVars.trackValue("warp amount", &warpAmount);
    pyVars.trackValue("warp detail", &warpDetail);
    pyVars.trackValue("random seed", &seed);
    pyVars.trackValue("material properties", &gradients);
}

uint32_t EffectClouds::getType() const { return effectTypeCode("CLDS"); }

void EffectClouds::resetDefaults()
{
    intensity = 1.0f;
    unitCount = 32;
    scale = 1.0f;
    invert = false;
    granularity = 0.0f;
    warpAmount = 0.0f;
    warpDetail = 0.5f;
    proportionalWarp = true;
    seed = 0;
    gradients.resetDefaults(channelMask);
    projector.resetValues();
}

uint64_t EffectClouds::hashSettings(uint64_t from) const
{
    // Both public hashes pass through here, so a setting left out could change without changing
    // either.
    Hash h(from);
    h.mix(intensity).mix(unitCount).mix(scale).mix(invert).mix(granularity);
    h.mix(warpAmount).mix(warpDetail).mix(proportionalWarp).mix(seed);
    return h.value;
}

uint64_t EffectClouds::getHash(uint32_t channel, const UDIMTile& tile) const
{
    return gradients.getHash(channel, hashSettings(Effect3D::getHash(channel, tile)));
}

uint64_t EffectClouds::getMathHash(const UDIMTile& tile) const
{
    const bool compress = LayerProject::perf[kPerfCompressMathCache] != 0 && !forbidsCacheCompression();
    // A fixed channel value and a default tile go into the base hash, so the result does not
    // depend on a channel; the real tile enters through the tail, along with the compression
    // choice.
    return mathHashTail(hashSettings(Effect3D::getHash(0xFFFFFFFFu, UDIMTile{})), compress ? 1 : 0, tile);
}

void EffectClouds::write(Serializer& serializer) const
{
    writeGenerator(*this, serializer, "EfCLDS", [this](auto&& field) { cloudsBlockFields(*this, field); });
}

void EffectClouds::read(Serializer& serializer)
{
    if (readGenerator(*this, serializer, "EfCLDS", [this](auto&& field) { cloudsBlockFields(*this, field); }))
        proportionalWarp = true;
}

void EffectClouds::bindFieldParams(bool, bool) const
{
    const float s0 = baseScale();
    rux::Render::setParam1f(RUX_PARAM("uContrast"), intensity);
    rux::Render::setParam1f(RUX_PARAM("uBaseScale"), s0);
    rux::Render::setParam1f(RUX_PARAM("uWeightStart"), octaveWeight(0));
    rux::Render::setParam1f(RUX_PARAM("uGranularity"), granularity);
    rux::Render::setParam1f(RUX_PARAM("uWarpAmount"), warpAmount);
    rux::Render::setParam1f(RUX_PARAM("uWarpDetail"), 10.0f * warpDetail);
    // With unitCount 32 at full scale s0 is 256, so turning proportional warp off binds 1/256.
    rux::Render::setParam1f(RUX_PARAM("uWarpScale"), proportionalWarp ? 1.0f : 1.0f / s0);
    rux::Render::setParam1i(RUX_PARAM("uInvert"), invert ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uSeed"), int32_t(shaderSeed()));
}

void EffectClouds::bindOctaveParams(uint32_t octave, uint32_t) const
{
    // An index past the last octave repeats it: with s0 = 80, octave 7 binds scale 10 and weight
    // 1.
    const uint32_t k = std::min(octave, kOctaves - 1);
    rux::Render::setParam1f(RUX_PARAM("uScale"), octaveScale(k));
    rux::Render::setParam1f(RUX_PARAM("uOctaveWeight"), octaveWeight(k));
}

} // namespace qorv
