/*
 * Turns the effect's settings into a shader pass and keeps their hash and stored form. setupTile
 * packs the layer configuration and the output handle into a payload and registers render as the
 * pass's callback; render then reads intensity, tile count, warp and colours from the effect's own
 * fields, not from the payload. getHash mixes those same fields, so a new field that changes the
 * picture belongs in render, getHash, write and read together. tileScale and boundColors hold the
 * derived values, which lets them be checked without a device.
 */
#include "effects/EffectCheckered.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectBlocks.h"
#include "effects/EffectFactory.h"
#include "rux/src/Render.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <algorithm>

namespace qorv {

namespace {

// Channel indices, not bit masks; the panel skips the same channel 1.
constexpr uint32_t kCheckeredNormal = 1;
constexpr uint32_t kCheckeredAnisotropicDir = 16;

} // namespace

EffectCheckered::EffectCheckered()
    : mLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectcheckered.frag")
{
    // With these two cleared, relevant() is false for channels 1 and 16, and setupTile leaves them
    // to the base class.
    channelMask.set(int32_t(kCheckeredNormal), false);
    channelMask.set(int32_t(kCheckeredAnisotropicDir), false);
    // resetValues keeps the projector's mode, so UV has to be chosen here; resetDefaults alone
    // would not set it.
    projector.mode = Projector::UV;
    resetDefaults();
    // The names are bound to the addresses of the members, not to their present values.
    pyVars.trackValue("intensity", &intensity);
    pyVars.trackValue("tile count", &tileCount);
    pyVars.trackValue("invert", &invert);
    pyVars.trackValue("warp amount", &warpAmount);
    pyVars.trackValue("warp detail", &warpDetail);
    // "A" and "B" reach the colours of channel 0 only; the other channels have no tracked name.
    pyVars.trackValue("A", &colorA[0]);
    pyVars.trackValue("B", &colorB[0]);
}

uint32_t EffectCheckered::getType() const { return effectTypeCode("CXRD"); }

void EffectCheckered::resetDefaults()
{
    intensity = 1.0f;
    tileCount = 128;
    warpAmount = 0.0f;
    warpDetail = 0.5f;
    proportionalWarp = false;
    projector.resetValues();
    colorA.fill(vec4(0.0f, 0.0f, 0.0f, 1.0f));
    colorB.fill(vec4(1.0f, 1.0f, 1.0f, 1.0f));
}

float EffectCheckered::tileScale() const
{
    // The clamp works on the integer before the conversion, so the result is at least 1 here and
    // at least 0.25 after the scaling below. render divides by it and relies on that.
    float s = float(std::clamp(tileCount, kMinTileCount, kMaxTileCount));
    if (projector.isMeshDependent())
        s *= projector.mode == Projector::TriPlanar ? 0.5f : 0.25f;
    return s;
}

std::pair<vec4, vec4> EffectCheckered::boundColors(uint32_t channel) const
{
    // A channel past the end takes the last entry instead of reading outside the arrays: 30
    // becomes 23.
    const uint32_t c = std::min(channel, kEffectChannels - 1);
    return invert ? std::make_pair(colorB[c], colorA[c]) : std::make_pair(colorA[c], colorB[c]);
}

uint64_t EffectCheckered::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(Effect3D::getHash(channel, tile));
    // The tile count goes in as stored, not as clamped: 1024 and 5000 draw the same checks but
    // hash differently.
    h.mix(intensity).mix(tileCount).mix(invert).mix(warpAmount).mix(warpDetail).mix(proportionalWarp);
    // The loop covers all channels whichever one was asked for, so a colour edit in channel 5 also
    // changes the hash of channel 2.
    for (uint32_t c = 0; c < kEffectChannels; ++c)
        h.mix(colorA[c].x).mix(colorA[c].y).mix(colorA[c].z).mix(colorB[c].x).mix(colorB[c].y).mix(colorB[c].z);
    return h.value;
}

void EffectCheckered::write(Serializer& serializer) const
{
    Effect3D::write(serializer);
    WriteBlock block("EfCXRD", serializer);
    // The count that read needs before it can take the two colour arrays.
    block.write("chanmax", kEffectChannels);
    // The stored names differ from the members' names, here "contrast" for intensity. read looks
    // the fields up by these strings, so renaming one would lose the value in existing data.
    block.write("contrast", intensity);
    block.write("tilecnt", tileCount);
    block.write("invert", invert);
    block.write("colorA", colorA.data(), kEffectChannels);
    block.write("colorB", colorB.data(), kEffectChannels);
    block.write("warpamp", warpAmount);
    block.write("warpfreq", warpDetail);
    block.write("propwarp", proportionalWarp);
    block.commit();
}

void EffectCheckered::read(Serializer& serializer)
{
    Effect3D::read(serializer);
    // Without this block the effect keeps the values it had, apart from proportional warp.
    if (serializer.nextBlockIs("EfCXRD")) {
        ReadBlock block("EfCXRD", serializer);
        if (block.found()) {
            uint32_t count = 0;
            const bool counted = block.read("chanmax", &count);
            block.read("contrast", &intensity);
            block.read("tilecnt", &tileCount);
            block.read("invert", &invert);
            if (counted) {
                // Entries beyond the 24 channels are dropped; a field that does not
                // hold the counted entries is refused whole.
                std::array<vec4, kEffectChannels> stored{};
                int64_t taken = readEffectArray(block, "colorA", count, stored.data(), kEffectChannels);
                // Only the first `taken` entries are copied, so a stored count of 4 replaces
                // channels 0 to 3 and leaves 4 to 23 alone.
                for (int64_t i = 0; i < taken; ++i)
                    colorA[size_t(i)] = stored[size_t(i)];
                // `stored` still holds A's entries at this point; the bound on the copy below
                // keeps them out of B.
                taken = readEffectArray(block, "colorB", count, stored.data(), kEffectChannels);
                for (int64_t i = 0; i < taken; ++i)
                    colorB[size_t(i)] = stored[size_t(i)];
            }
            block.read("warpamp", &warpAmount);
            block.read("warpfreq", &warpDetail);
            block.read("propwarp", &proportionalWarp);
        }
    }
    // No control sets it: a stored value would change the pattern with no way back.
    proportionalWarp = false;
}

GraphRender::Handle EffectCheckered::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                               const PaintingTile& tile, uint32_t channel,
                                               const LayerBlendStage& stage) const
{
    // An excluded channel or a context without a render graph gets the base class's handling, as
    // does a pass that could not be declared below.
    if (!relevant(channel) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
    config.blendStage = stage;
    config.projectorMode = uint32_t(projector.mode);
    placeTransform(config);
    configureInputs(config);
    config.coverage = getEffectiveMaskCoverage(&context, tile.tile);
    const ResultPass out = declareResultPass(context, input, config, getDefaultClearColor(channel));
    if (!out)
        return Effect::setupTile(context, input, tile, channel, stage);
    // config is a local of this call, so render gets it, with the output handle, through the
    // reference-counted payload.
    setPassRender(*out.pass, this, &EffectCheckered::render,
                  SmartReference<Effect3DPayload>(new Effect3DPayload(config, input, out.result, nullptr)));
    return out.result;
}

void EffectCheckered::render(const GraphRender* context, const Effect3DPayload* payload) const
{
    if (!context || !payload)
        return;
    const LayerRenderConfig& config = payload->config;
    const SmartReference<ShaderResource> shader = mLibrary.get(config, true);
    // With no usable shader the pass ends before any output or parameter is set.
    if (!shader || !shader->finalize())
        return;
    const float s = tileScale();
    const auto [first, second] = boundColors(config.channel);
    context->setOutput(payload->output, config);
    context->setCompositeShader(&shader->getShader(), config);
    rux::Render::setParam1f(RUX_PARAM("uIntensity"), intensity);
    rux::Render::setParam1f(RUX_PARAM("uTileScale"), s);
    const vec2 scale2(s, s);
    rux::Render::setParam2f(RUX_PARAM("uTileScale2"), &scale2.x);
    rux::Render::setParam1i(RUX_PARAM("uSeed"), 0);
    rux::Render::setParam1f(RUX_PARAM("uWarpAmount"), warpAmount);
    // The 0..1 setting is spread over 0..50: the default 0.5 reaches the shader as 25.
    rux::Render::setParam1f(RUX_PARAM("uWarpDetail"), warpDetail * 50.0f);
    // With proportional warp off, the scale is one check: at s = 8 it is 0.125, so a noise value
    // of 1 shifts the pattern by one cell whatever the tile count.
    rux::Render::setParam1f(RUX_PARAM("uWarpScale"), proportionalWarp ? 1.0f : 1.0f / s);
    rux::Render::setParam4f(RUX_PARAM("uColorA"), &first.x);
    rux::Render::setParam4f(RUX_PARAM("uColorB"), &second.x);
    bindPlacementParams(config);
    context->compositeAuto(config);
    rux::Render::setShader(nullptr);
}

} // namespace qorv
