/*
 * Holds the noise effect's settings and turns them into shader parameters, cache keys and stored
 * fields. bindFieldParams sends what is constant over the whole field, and bindOctaveParams sends
 * what octaveValues works out for one octave, with octaveCount limiting how many are worth
 * drawing. Both hashes start from hashSettings, so the two keys react to the same settings; the
 * gradient ramps enter the per-channel key alone. Reading and writing share one field list.
 */
#include "effects/EffectNoise.h"

#include "effects/EffectFactory.h"
#include "effects/GeneratorFields.h"
#include "rux/src/Render.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

const std::array<float, 30> kNoisePassGains = {
    1.0f,   1.1f,   1.5f,   2.0f,   2.75f,  3.7f,   5.0f,   6.8f,   9.0f,   12.0f,
    16.0f,  21.0f,  27.5f,  38.0f,  52.0f,  70.0f,  95.0f,  125.0f, 170.0f, 220.0f,
    290.0f, 360.0f, 450.0f, 580.0f, 680.0f, 780.0f, 890.0f, 980.0f, 1080.0f, 1200.0f};

// The one list of stored settings, visited by both write (Self is const there) and read. The
// strings are the stored names and differ from the members, so renaming one would stop existing
// data from matching it.
template <typename Self, typename Visit>
void noiseBlockFields(Self& effect, Visit&& field)
{
    field("invert", effect.invert);
    field("contrast", effect.intensity);
    field("cntrastA", effect.macroContrast);
    field("cntrastB", effect.microContrast);
    field("unitcnt", effect.unitCount);
    field("scale", effect.scale);
    field("sampling", effect.sampling);
    generatorWarpPairFields(effect, field);
    field("passes", effect.passes);
    field("seed", effect.seed);
}

} // namespace

EffectNoise::EffectNoise()
    : EffectMapped("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectnoise.frag")
{
    resetDefaults();
    trackGeneratorContrastWarpValues(*this);
    pyVars.trackValue("unit count", &unitCount);
    pyVars.trackValue("scale", &scale);
    pyVars.trackValue("sampling", &sampling);
    pyVars.trackValue("gradient", &gradients);
}

uint32_t EffectNoise::getType() const { return effectTypeCode("PRLN"); }

// Repeats the in-class initial values, so a changed default has to be changed in both places.
void EffectNoise::resetDefaults()
{
    invert = false;
    intensity = 1.0f;
    unitCount = 75;
    scale = 1.0f;
    sampling = 0;
    macroContrast = 0.8f;
    microContrast = 0.2f;
    macroWarpAmount = 0.0f;
    macroWarpDetail = 0.5f;
    microWarpAmount = 0.0f;
    microWarpDetail = 0.5f;
    proportionalWarp = true;
    seed = 0;
    passes = 1;
    gradients.resetDefaults(channelMask);
    projector.resetValues();
}

float EffectNoise::passGain(uint32_t n)
{
    if (n == 0)
        return 0.0f;
    // The literal 30 is the table's length and must follow it: n = 4 reads entry 3, which is 2.0,
    // and n = 45 reads entry 29, which is 1200.
    return kNoisePassGains[std::min<uint32_t>(n, 30) - 1];
}

// A new setting that changes the field must be mixed in here, or editing it would leave both
// hashes as they were.
uint64_t EffectNoise::hashSettings(uint64_t from) const
{
    Hash h(from);
    h.mix(invert).mix(intensity).mix(macroContrast).mix(microContrast).mix(unitCount).mix(scale).mix(sampling);
    h.mix(macroWarpAmount).mix(macroWarpDetail).mix(microWarpAmount).mix(microWarpDetail);
    h.mix(proportionalWarp).mix(passes).mix(seed);
    return h.value;
}

uint64_t EffectNoise::getHash(uint32_t channel, const UDIMTile& tile) const
{
    return gradients.getHash(channel, hashSettings(Effect3D::getHash(channel, tile)));
}

// The ramps are left out because they are applied after the cached field, so a ramp edit keeps the
// cache valid. The base hash takes a fixed channel and tile; the real tile goes in through
// mathHashTail.
uint64_t EffectNoise::getMathHash(const UDIMTile& tile) const
{
    const bool compress = LayerProject::perf[kPerfCompressMathCache] != 0 && !forbidsCacheCompression();
    return mathHashTail(hashSettings(Effect3D::getHash(0xFFFFFFFFu, UDIMTile{})), compress ? 1 : 0, tile);
}

void EffectNoise::write(Serializer& serializer) const
{
    writeGenerator(*this, serializer, "EfPRLN", [this](auto&& field) { noiseBlockFields(*this, field); });
}

void EffectNoise::read(Serializer& serializer)
{
    if (readGenerator(*this, serializer, "EfPRLN", [this](auto&& field) { noiseBlockFields(*this, field); }))
        proportionalWarp = true;
}

void EffectNoise::bindFieldParams(bool, bool) const
{
    rux::Render::setParam1i(RUX_PARAM("uInvert"), invert ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uIntensity"), intensity);
    rux::Render::setParam1i(RUX_PARAM("uSampling"), samplingMode());
    rux::Render::setParam1i(RUX_PARAM("uPassCount"), int32_t(passCount()));
    rux::Render::setParam1i(RUX_PARAM("uSeed"), int32_t(shaderSeed()));
    rux::Render::setParam1f(RUX_PARAM("uWarpScale"), 1.0f);
}

uint32_t EffectNoise::octaveCount() const
{
    const uint32_t n = passCount();
    uint32_t drawn = 1;
    // Octave 0 is counted untested, which keeps the result at least 1. With scale 300 and 10
    // passes, 300 * 2^7 = 38400 passes and 300 * 2^8 = 76800 does not, giving 8.
    while (drawn < n && std::ldexp(noiseScale(), int(drawn)) <= 65536.0f)
        ++drawn;
    return drawn;
}

EffectNoise::OctaveValues EffectNoise::octaveValues(uint32_t octave) const
{
    const uint32_t n = passCount();
    // The fade runs over the full pass count, not octaveCount, so a shortened chain stops before
    // the micro set. A single pass would divide by zero and takes t = 0. Octave 1 of 5 has t =
    // 0.25, so the default contrasts give 0.8 * 0.75 + 0.2 * 0.25 = 0.65.
    const float t = n > 1 ? float(octave) / float(n - 1) : 0.0f;
    OctaveValues v;
    v.warpAmount = 10.0f * (macroWarpAmount * (1.0f - t) + microWarpAmount * t);
    v.warpDetail = macroWarpDetail * (1.0f - t) + microWarpDetail * t;
    v.contrast = macroContrast * (1.0f - t) + microContrast * t;
    v.scale = std::ldexp(noiseScale(), int(std::min<uint32_t>(octave, 200)));
    v.weight = std::ldexp(1.0f, -int(std::min<uint32_t>(octave, 200)));
    return v;
}

void EffectNoise::bindOctaveParams(uint32_t octave, uint32_t) const
{
    const OctaveValues v = octaveValues(octave);
    rux::Render::setParam1f(RUX_PARAM("uScale"), v.scale);
    rux::Render::setParam1f(RUX_PARAM("uWarpAmount"), v.warpAmount);
    rux::Render::setParam1f(RUX_PARAM("uWarpDetail"), v.warpDetail);
    rux::Render::setParam1f(RUX_PARAM("uNoiseContrast"), v.contrast);
    rux::Render::setParam1f(RUX_PARAM("uOctaveWeight"), v.weight);
}

} // namespace qorv
