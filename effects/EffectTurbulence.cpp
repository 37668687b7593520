/*
 * Generates a turbulence pattern by summing octaves of noise and feeds it to the channel
 * gradients. The shader takes two groups of values: those of the whole field, and those
 * octaveValues() works out for each octave by blending from the macro to the micro settings.
 * Settings are stored as loaded or edited and limited only where they are used. A new setting has
 * to be added to the defaults, the block fields and hashSettings() together, or it will not reset,
 * persist or trigger a recomposite.
 */
#include "effects/EffectTurbulence.h"

#include "effects/EffectFactory.h"
#include "effects/GeneratorFields.h"
#include "rux/src/Render.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Indexed by pass count minus one through passWeight(): 3 passes give 1.1. A count of 0 reads the
// first entry and one above 30 the last.
const std::array<float, 30> kTurbulencePassWeights = {
    1.0f,  1.05f, 1.1f,  1.2f,  1.35f, 1.7f,  2.1f,  2.6f,  3.4f,  4.4f,  5.6f,  7.0f,   8.6f,   10.0f,  12.0f,
    14.0f, 17.0f, 21.0f, 25.0f, 35.0f, 45.0f, 55.0f, 65.0f, 75.0f, 90.0f, 120.0f, 150.0f, 200.0f, 300.0f, 500.0f};

// One field list serves both directions, so writing and reading cannot drift apart. Self is const
// when writing and mutable when reading.
template <typename Self, typename Visit>
void turbulenceBlockFields(Self& effect, Visit&& field)
{
    field("briteinv", effect.invert);
    field("contrast", effect.intensity);
    // The names cross over: "scale" in the file is storedScale, while the member called scale is
    // stored as "unitcnt". Swapping them would misread existing scenes.
    field("scale", effect.storedScale);
    field("unitcnt", effect.scale);
    field("passes", effect.passes);
    field("tfreq", effect.frequency);
    field("tampl", effect.amplitude);
    field("tcntA", effect.macroContrast);
    field("tcntB", effect.microContrast);
    generatorWarpPairFields(effect, field);
    field("seed", effect.seed);
}

} // namespace

EffectTurbulence::EffectTurbulence()
    : EffectMapped("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectturbulence.frag")
{
    resetDefaults();
    trackGeneratorContrastWarpValues(*this);
    // For scripts "scale" means the scale member, unlike the stored field of that name.
    pyVars.trackValue("scale", &scale);
    pyVars.trackValue("frequency", &frequency);
    pyVars.trackValue("amplitude", &amplitude);
    pyVars.trackValue("projection", &projector);
    pyVars.trackValue("material properties", &gradients);
}

uint32_t EffectTurbulence::getType() const { return effectTypeCode("TURB"); }

void EffectTurbulence::resetDefaults()
{
    invert = false;
    intensity = 1.0f;
    storedScale = 1.0f;
    scale = 75;
    passes = 3;
    frequency = 1.0f;
    amplitude = 10.0f;
    macroContrast = 0.8f;
    microContrast = 0.2f;
    macroWarpAmount = 0.0f;
    macroWarpDetail = 0.5f;
    microWarpAmount = 0.0f;
    microWarpDetail = 0.5f;
    proportionalWarp = true;
    seed = 0;
    gradients.resetDefaults(channelMask);
    projector.resetValues();
}

// The stored count is left as it is, so a value out of range survives a save and is limited only
// for rendering.
uint32_t EffectTurbulence::passCount() const { return std::clamp(passes, kMinPasses, kMaxPasses); }

float EffectTurbulence::passWeight(uint32_t n)
{
    return kTurbulencePassWeights[std::clamp<uint32_t>(n, 1, 30) - 1];
}

float EffectTurbulence::noiseScale() const { return placedScale(scale); }

uint64_t EffectTurbulence::hashSettings(uint64_t from) const
{
    Hash h(from);
    h.mix(invert).mix(intensity).mix(storedScale).mix(scale).mix(passes);
    h.mix(frequency).mix(amplitude).mix(macroContrast).mix(microContrast);
    h.mix(macroWarpAmount).mix(macroWarpDetail).mix(microWarpAmount).mix(microWarpDetail);
    h.mix(proportionalWarp).mix(seed);
    return h.value;
}

// Chained from the projector's hash through the settings to the gradients, the only part added
// here for the channel's own look.
uint64_t EffectTurbulence::getHash(uint32_t channel, const UDIMTile& tile) const
{
    return gradients.getHash(channel, hashSettings(Effect3D::getHash(channel, tile)));
}

bool EffectTurbulence::forbidsCacheCompression() const { return ownerWritesDirections(); }

// Key of the noise alone. The gradients are left out and a fixed channel value is used, so
// recolouring does not change it. The compression choice goes in, which keeps compressed and
// uncompressed results apart.
uint64_t EffectTurbulence::getMathHash(const UDIMTile& tile) const
{
    const bool compress = LayerProject::perf[kPerfCompressMathCache] != 0 && !forbidsCacheCompression();
    return mathHashTail(hashSettings(Effect3D::getHash(0xFFFFFFFFu, UDIMTile{})), compress ? 1 : 0, tile);
}

void EffectTurbulence::write(Serializer& serializer) const
{
    writeGenerator(*this, serializer, "EfTURB", [this](auto&& field) { turbulenceBlockFields(*this, field); });
}

void EffectTurbulence::read(Serializer& serializer)
{
    if (readGenerator(*this, serializer, "EfTURB", [this](auto&& field) { turbulenceBlockFields(*this, field); }))
        proportionalWarp = true;
}

void EffectTurbulence::bindFieldParams(bool, bool) const
{
    rux::Render::setParam1i(RUX_PARAM("uInvert"), invert ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uIntensity"), intensity);
    // Uses the limited pass count, not octaveCount(), so the weight stays the same when high
    // octaves are dropped.
    rux::Render::setParam1f(RUX_PARAM("uPassWeight"), passWeight(passCount()));
    rux::Render::setParam1i(RUX_PARAM("uSeed"), int32_t(shaderSeed()));
    rux::Render::setParam1f(RUX_PARAM("uFrequency"), frequency);
    rux::Render::setParam1f(RUX_PARAM("uAmplitude"), amplitude);
}

// Stops before an octave whose scale would exceed 65536. From a noise scale of 75, octave 9 is
// 38400 and is drawn, octave 10 would be 76800, so at most ten are drawn. Octave 0 is drawn
// whatever its scale.
uint32_t EffectTurbulence::octaveCount() const
{
    const uint32_t n = passCount();
    uint32_t drawn = 1;
    while (drawn < n && std::ldexp(noiseScale(), int(drawn)) <= 65536.0f)
        ++drawn;
    return drawn;
}

EffectTurbulence::OctaveValues EffectTurbulence::octaveValues(uint32_t octave) const
{
    const uint32_t n = passCount();
    // Position from macro (0) to micro (1), spread over the pass count and not the octaves drawn,
    // so cutting off high ones leaves the rest unchanged. Three passes give 0, 0.5 and 1, and the
    // default contrasts become 0.8, 0.5 and 0.2. A single pass would divide by zero, so it stays
    // fully macro.
    const float t = n > 1 ? float(octave) / float(n - 1) : 0.0f;
    OctaveValues v;
    v.warpAmount = macroWarpAmount * (1.0f - t) + microWarpAmount * t;
    v.warpDetail = macroWarpDetail * 10.0f * (1.0f - t) + microWarpDetail * 10.0f * t;
    v.contrast = macroContrast * (1.0f - t) + microContrast * t;
    // The scale doubles with each octave: 75, 150, 300.
    v.scale = std::ldexp(noiseScale(), int(std::min<uint32_t>(octave, 200)));
    // Without proportional warp the factor is the inverse of the octave's scale, 1/150 at a scale
    // of 150, which offsets the doubling.
    v.warpScale = proportionalWarp ? 1.0f : 1.0f / v.scale;
    // Frequency sets how fast octaves fade: at 1 the weights are 1, 0.5 and 0.25, at 0 they are
    // all 1.
    v.weight = std::exp2(-float(octave) * frequency);
    return v;
}

void EffectTurbulence::bindOctaveParams(uint32_t octave, uint32_t) const
{
    const OctaveValues v = octaveValues(octave);
    rux::Render::setParam1f(RUX_PARAM("uScale"), v.scale);
    rux::Render::setParam1f(RUX_PARAM("uWarpAmount"), v.warpAmount);
    rux::Render::setParam1f(RUX_PARAM("uWarpDetail"), v.warpDetail);
    rux::Render::setParam1f(RUX_PARAM("uWarpScale"), v.warpScale);
    rux::Render::setParam1f(RUX_PARAM("uNoiseContrast"), v.contrast);
    rux::Render::setParam1f(RUX_PARAM("uOctaveWeight"), v.weight);
}

} // namespace qorv
