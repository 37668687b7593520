/*
 * Keys, stores and binds the settings of the cellular field. The constructor sets the defaults and
 * registers the values for tracking; after that the hashes tell when a result can be reused, and
 * bindFieldParams hands the current settings to the shader. getHash covers the finished image of a
 * channel, getMathHash just the cached field. A new setting that shapes the field therefore has to
 * enter both hashes, the stored fields and the bound parameters.
 */
#include "effects/EffectCellular.h"

#include "effects/EffectFactory.h"
#include "effects/GeneratorFields.h"
#include "rux/src/Render.h"
#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

namespace {

// Self is deduced as const in write and non-const in read, so one field list serves both and their
// names and order can't drift apart.
template <typename Self, typename Visit>
void cellularBlockFields(Self& effect, Visit&& field)
{
    generatorCellFields(effect, effect.scale, effect.storedScale, field);
}

} // namespace

EffectCellular::EffectCellular()
    : EffectMapped("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectcellular.frag")
{
    resetDefaults();
    trackGeneratorCellValues(*this, scale);
    pyVars.trackValue("gradient", &gradients);
}

uint32_t EffectCellular::getType() const { return effectTypeCode("CELL"); }

void EffectCellular::resetDefaults()
{
    brightness = 1.0f;
    invert = false;
    intensity = 1.0f;
    scale = 75;
    storedScale = 1.0f;
    jitter = 1.0f;
    smoothing = 0.0f;
    phase = 0.0f;
    warpAmount = 0.0f;
    warpDetail = 0.5f;
    proportionalWarp = false;
    seed = 0;
    gradients.resetDefaults(channelMask);
    projector.resetValues();
}

float EffectCellular::cellScale() const { return placedScale(scale); }

std::pair<uint32_t, uint32_t> EffectCellular::routedSeeds(bool cached) const
{
    // Just one of the pair is ever nonzero, because the shader adds them: seed 7 gives (700, 0) or
    // (0, 700), never 1400.
    if (!cached && projector.isMeshDependent())
        return {shaderSeed(), 0u};
    return {0u, shaderSeed()};
}

uint64_t EffectCellular::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(Effect3D::getHash(channel, tile));
    h.mix(brightness).mix(invert).mix(intensity).mix(scale).mix(storedScale);
    h.mix(jitter).mix(smoothing).mix(phase).mix(warpAmount).mix(warpDetail).mix(proportionalWarp).mix(seed);
    return gradients.getHash(channel, h.value);
}

uint64_t EffectCellular::getMathHash(const UDIMTile& tile) const
{
    // The base hash gets fixed channels and a default tile, so neither splits the key here; the
    // real tile goes to mathHashTail along with the compression setting.
    Hash h(Effect3D::getHash(kEffectChannels, UDIMTile{}));
    h.mix(scale).mix(storedScale).mix(intensity);
    h.mix(jitter).mix(smoothing).mix(phase).mix(warpAmount).mix(warpDetail).mix(proportionalWarp).mix(seed);
    return mathHashTail(h.value, LayerProject::perf[kPerfCompressMathCache], tile);
}

void EffectCellular::write(Serializer& serializer) const
{
    writeGenerator(*this, serializer, "EfCELL", [this](auto&& field) { cellularBlockFields(*this, field); });
}

void EffectCellular::read(Serializer& serializer)
{
    if (readGenerator(*this, serializer, "EfCELL", [this](auto&& field) { cellularBlockFields(*this, field); }))
        proportionalWarp = false;
}

void EffectCellular::bindFieldParams(bool, bool cached) const
{
    const float s = cellScale();
    const auto [primary, secondary] = routedSeeds(cached);
    // The cast keeps the 32 bits: seed -1 becomes 4294967196 and is passed as -100.
    rux::Render::setParam1i(RUX_PARAM("uSeed"), int32_t(primary));
    rux::Render::setParam1i(RUX_PARAM("uSeed2"), int32_t(secondary));
    rux::Render::setParam1i(RUX_PARAM("uInvert"), invert ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uBrightness"), brightness);
    rux::Render::setParam1f(RUX_PARAM("uIntensity"), intensity);
    rux::Render::setParam1f(RUX_PARAM("uScale"), s);
    rux::Render::setParam1f(RUX_PARAM("uJitter"), jitter);
    rux::Render::setParam1f(RUX_PARAM("uSmoothing"), smoothing);
    rux::Render::setParam1f(RUX_PARAM("uPhase"), phase);
    rux::Render::setParam1f(RUX_PARAM("uWarpAmount"), warpAmount);
    rux::Render::setParam1f(RUX_PARAM("uWarpDetail"), warpDetail * 10.0f);
    // cellScale is at least 1, so the division is defined; the default scale in UV placement gives
    // 1 / 75.
    rux::Render::setParam1f(RUX_PARAM("uWarpScale"), proportionalWarp ? 1.0f : 1.0f / s);
}

} // namespace qorv
