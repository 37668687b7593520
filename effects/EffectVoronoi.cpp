/*
 * Feeds the settings of a cell noise field to the mapped-effect base as shader parameters, cache
 * keys and a stored block. One hash identifies a channel's finished image, ramps included, while
 * the other identifies the field alone, so channels can share a cached field. Binding takes the
 * current settings and routes the seed according to the projection and whether the pass is cached.
 * Saving and loading go through one field visitor.
 */
#include "effects/EffectVoronoi.h"

#include "effects/EffectFactory.h"
#include "effects/GeneratorFields.h"
#include "rux/src/Render.h"
#include "texproject/LayerProject.h"

namespace qorv {

namespace {

// Used by both write and read, so the two cannot drift apart in field names or order. Self is
// deduced as const when writing and mutable when reading.
template <typename Self, typename Visit>
void voronoiBlockFields(Self& effect, Visit&& field)
{
    generatorCellFields(effect, effect.cellCount, effect.scale, field);
}

} // namespace

EffectVoronoi::EffectVoronoi()
    : EffectMapped("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/EffectVoronoi.frag")
{
    resetDefaults();
    trackGeneratorCellValues(*this, cellCount);
    pyVars.trackValue("projection", &projector);
    pyVars.trackValue("material properties", &gradients);
}

uint32_t EffectVoronoi::getType() const { return effectTypeCode("VRNI"); }

void EffectVoronoi::resetDefaults()
{
    invert = false;
    brightness = 1.0f;
    intensity = 1.0f;
    cellCount = 75;
    scale = 1.0f;
    jitter = 1.0f;
    smoothing = 1.0f;
    phase = 0.0f;
    warpAmount = 0.0f;
    warpDetail = 0.5f;
    proportionalWarp = true;
    seed = 0;
    startValue = 2.0f;
    endValue = 1.0f;
    gradients.resetDefaults(channelMask);
    projector.resetValues();
}

// One slot carries the seed and the other is zero. The first slot is used only for an uncached
// pass with a mesh-dependent projector; a cached pass takes the second whatever the projector.
std::pair<uint32_t, uint32_t> EffectVoronoi::routedSeeds(bool cached) const
{
    if (!cached && projector.isMeshDependent())
        return {shaderSeed(), 0u};
    return {0u, shaderSeed()};
}

// Covers each setting that bindFieldParams sends; a new one must be mixed in here too, or changing
// it would leave the hash as it was. The gradient map continues from this value, so a ramp edit
// changes the result as well.
uint64_t EffectVoronoi::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(Effect3D::getHash(channel, tile));
    h.mix(brightness).mix(invert).mix(intensity).mix(cellCount).mix(scale).mix(jitter).mix(smoothing);
    h.mix(startValue).mix(endValue).mix(phase).mix(warpAmount).mix(warpDetail).mix(proportionalWarp).mix(seed);
    return gradients.getHash(channel, h.value);
}

// The fixed channel and the empty tile keep the base hash equal for all channels, and the ramps
// stay out, so a ramp edit keeps the field. The real tile and the compression switch enter only
// through mathHashTail.
uint64_t EffectVoronoi::getMathHash(const UDIMTile& tile) const
{
    Hash h(Effect3D::getHash(0xFFFFFFFFu, UDIMTile{}));
    h.mix(cellCount).mix(brightness).mix(intensity).mix(scale).mix(jitter).mix(smoothing);
    h.mix(startValue).mix(endValue).mix(phase).mix(warpAmount).mix(warpDetail).mix(proportionalWarp).mix(seed);
    return mathHashTail(h.value, LayerProject::perf[kPerfCompressMathCache], tile);
}

void EffectVoronoi::write(Serializer& serializer) const
{
    writeGenerator(*this, serializer, "EfVRNI", [this](auto&& field) { voronoiBlockFields(*this, field); });
}

void EffectVoronoi::read(Serializer& serializer)
{
    // A stored false does not survive loading. If readGenerator returns false, the flag is not
    // touched here.
    if (readGenerator(*this, serializer, "EfVRNI", [this](auto&& field) { voronoiBlockFields(*this, field); }))
        proportionalWarp = true;
}

void EffectVoronoi::bindFieldParams(bool, bool cached) const
{
    // The scale is also a divisor below, so it must not be zero. Without proportional warp a scale
    // of 50 gives a warp scale of 0.02.
    const float s = cellScale();
    const auto [primary, secondary] = routedSeeds(cached);
    rux::Render::setParam1i(RUX_PARAM("uSeed"), int32_t(primary));
    rux::Render::setParam1i(RUX_PARAM("uSeed2D"), int32_t(secondary));
    rux::Render::setParam1i(RUX_PARAM("uInvert"), invert ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uBrightness"), brightness);
    rux::Render::setParam1f(RUX_PARAM("uContrast"), intensity);
    rux::Render::setParam1f(RUX_PARAM("uScale"), s);
    rux::Render::setParam1f(RUX_PARAM("uJitter"), jitter);
    rux::Render::setParam1f(RUX_PARAM("uSmoothing"), smoothing);
    rux::Render::setParam1f(RUX_PARAM("uPhase"), phase);
    rux::Render::setParam1f(RUX_PARAM("uStartValue"), startValue);
    rux::Render::setParam1f(RUX_PARAM("uEndValue"), endValue);
    rux::Render::setParam1f(RUX_PARAM("uWarpAmount"), warpAmount);
    rux::Render::setParam1f(RUX_PARAM("uWarpDetail"), 10.0f * warpDetail);
    rux::Render::setParam1f(RUX_PARAM("uWarpScale"), proportionalWarp ? 1.0f : 1.0f / s);
}

} // namespace qorv
