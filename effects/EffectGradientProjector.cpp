/*
 * Fills a channel with a colour ramp and an alpha ramp that a shader looks up along a projected
 * gradient shape. For each tile and channel, setupTile declares a pass and binds render to it with
 * a payload; render later brings the ramp textures up to date, sets the shader's parameters and
 * composites. A channel that is not relevant, or a pass that cannot be declared, goes to the base
 * effect instead. The two ramp maps run in parallel, indexed by channel, and hashing, storing and
 * the stasis calls treat them in the same order, colour first.
 */
#include "effects/EffectGradientProjector.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <algorithm>

namespace qorv {

namespace {

constexpr uint32_t kGradientProjectorNormal = 1;
constexpr uint32_t kGradientProjectorAnisotropicDir = 16;

} // namespace

EffectGradientProjector::EffectGradientProjector()
    : mLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectgradientprojector.frag")
{
    projector.mode = Projector::Planar;
    // The two bits are cleared before the ramp maps are initialised, because init is given the
    // mask. write goes by the same mask, so these channels store no ramps either.
    channelMask.set(int32_t(kGradientProjectorNormal), false);
    channelMask.set(int32_t(kGradientProjectorAnisotropicDir), false);
    colorGradients.init(channelMask);
    alphaGradients.init(channelMask);
    for (uint32_t c = 0; c < GradientMap::kChannels; ++c) {
        // A default ramp runs from black to white, which as alpha would fade out one end. Both
        // stops are made white so that a new effect covers fully along the whole gradient.
        GradientData& alpha = alphaGradients.gradients[c];
        alpha.grayscale = true;
        for (unsigned i = 0; i < 2; ++i)
            if (GradientData::GradientColor* stop = alpha.getColor(i))
                stop->color[0] = stop->color[1] = stop->color[2] = 1.0f;
    }
    // Addresses are handed over here, so these three members have to stay in place for as long as
    // pyVars uses them.
    pyVars.trackValue("intensity", &intensity);
    pyVars.trackValue("scale", &scale);
    pyVars.trackValue("invert", &invert);
}

uint32_t EffectGradientProjector::getType() const { return effectTypeCode("GRPJ"); }

// The value is stored unchecked, and that raw value is what gets hashed and written; the limit to
// the five shapes is applied by shapeMode when it is read for drawing.
bool EffectGradientProjector::setGradientMode(int32_t mode)
{
    gradientMode = mode;
    return true;
}

// Both ramp maps go into the same project's store. Mixing 1 into the effect's token gives the
// alpha ramps a key of their own, so they do not share the colour ramps' entry.
uint64_t EffectGradientProjector::alphaStasisToken() const { return Hash(getEffectStasisToken()).mix(uint32_t(1)).value; }

void EffectGradientProjector::stasisGather() const
{
    colorGradients.stasisGather(getProject(), getEffectStasisToken());
    alphaGradients.stasisGather(getProject(), alphaStasisToken());
}

// Restores with the same two tokens that stasisGather used; a token changed in one of them only
// would leave the stored textures unfound.
void EffectGradientProjector::readFinalize()
{
    colorGradients.stasisRestore(getProject(), getEffectStasisToken());
    alphaGradients.stasisRestore(getProject(), alphaStasisToken());
}

uint64_t EffectGradientProjector::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(Effect3D::getHash(channel, tile));
    h.mix(invert).mix(intensity).mix(scale).mix(gradientMode);
    // The base hash accepts any channel, but the ramp arrays end at kChannels, so a higher index
    // returns before they are read.
    if (channel >= GradientMap::kChannels)
        return h.value;
    // The hashes are chained: the settings seed the colour ramp's hash, and its result seeds the
    // alpha ramp's. An edit to either ramp therefore changes the final value.
    return alphaGradients.gradients[channel].getHash(colorGradients.gradients[channel].getHash(h.value));
}

void EffectGradientProjector::write(Serializer& serializer) const
{
    Effect3D::write(serializer);
    {
        WriteBlock block("EfGRPJ", serializer);
        // The stored names differ from the members, "briteinv" for invert and "contrast" for
        // intensity. read looks for the same names, so both sides must change together.
        block.write("briteinv", invert);
        block.write("contrast", intensity);
        block.write("scale", scale);
        block.write("mode", gradientMode);
        block.write("chanmax", kEffectChannels);
        block.write("selchan", channelMask.word());
        block.commit();
    }
    for (uint32_t c = 0; c < kEffectChannels; ++c)
        if (channelMask.has(int32_t(c))) {
            colorGradients.gradients[c].write(serializer);
            alphaGradients.gradients[c].write(serializer);
        }
}

void EffectGradientProjector::read(Serializer& serializer)
{
    Effect3D::read(serializer);
    if (!serializer.nextBlockIs("EfGRPJ"))
        return;
    // These values stand if the block lacks the entries: no count means that no ramps are read,
    // while no mask means that all 24 bits are set.
    uint32_t count = 0;
    uint32_t selected = 0xFFFFFFu;
    {
        ReadBlock block("EfGRPJ", serializer);
        if (!block.found())
            return;
        block.read("briteinv", &invert);
        block.read("contrast", &intensity);
        block.read("scale", &scale);
        block.read("mode", &gradientMode);
        block.read("chanmax", &count);
        block.read("selchan", &selected);
    }
    // A stored count of 30 is cut to 24, which keeps the index inside the ramp arrays and the
    // shift below 32 bits.
    const uint32_t channels = std::min(count, kEffectChannels);
    for (uint32_t c = 0; c < channels; ++c)
        if ((selected >> c) & 1u) {
            // The ramps follow each other without a channel number, so the order, colour then
            // alpha by rising channel, has to match write exactly.
            colorGradients.gradients[c].read(serializer);
            alphaGradients.gradients[c].read(serializer);
        }
}

GraphRender::Handle EffectGradientProjector::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                                       const PaintingTile& tile, uint32_t channel,
                                                       const LayerBlendStage& stage) const
{
    if (!relevant(channel) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
    config.blendStage = stage;
    config.projectorMode = uint32_t(projector.mode);
    configureInputs(config);
    config.coverage = getEffectiveMaskCoverage(&context, tile.tile);
    const ResultPass out = declareResultPass(context, input, config, getDefaultClearColor(channel));
    if (!out)
        return Effect::setupTile(context, input, tile, channel, stage);
    // render runs when the graph executes and gets nothing from this call except the payload, so
    // whatever depends on the tile has to be put in there.
    setPassRender(*out.pass, this, &EffectGradientProjector::render,
                  SmartReference<Effect3DPayload>(new Effect3DPayload(config, input, out.result, nullptr)));
    return out.result;
}

void EffectGradientProjector::render(const GraphRender* context, const Effect3DPayload* payload) const
{
    if (!context || !payload)
        return;
    const LayerRenderConfig& config = payload->config;
    const uint32_t channel = config.channel;
    if (channel >= GradientMap::kChannels)
        return;
    // Every early return in this method comes before setOutput, so a missing shader or texture
    // leaves the render state untouched.
    const SmartReference<ShaderResource> shader = mLibrary.get(config, true);
    if (!shader || !shader->finalize())
        return;
    // Perceptual colour channels use the sRGB version of the colour ramp. The alpha ramp holds
    // coverage and not colour, so it is always fetched without sRGB.
    const bool srgb = channelIsPerceptualColor(int32_t(channel));
    // Validation has to come before getTexture, so that stops edited since the last pass are in
    // the textures bound below.
    colorGradients.validateTextures(channel);
    alphaGradients.validateTextures(channel);
    const SmartReference<TextureResource>& color = colorGradients.getTexture(channel, srgb);
    const SmartReference<TextureResource>& alpha = alphaGradients.getTexture(channel, false);
    if (!color || !alpha)
        return;
    context->setOutput(payload->output, config);
    context->setCompositeShader(&shader->getShader(), config);
    rux::Render::setParam1i(RUX_PARAM("uInvert"), invert ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uContrast"), intensity);
    rux::Render::setParam1f(RUX_PARAM("uScale"), scale);
    rux::Render::setParam1f(RUX_PARAM("uGradientTiling"), projector.uvScale.y);
    rux::Render::setParam1i(RUX_PARAM("uGradientPlanar"), projector.mode == Projector::Planar ? 1 : 0);
    // shapeMode keeps the number within the five shapes: a stored 7 is sent as 4 and a stored -2
    // as 0.
    rux::Render::setParam1i(RUX_PARAM("uGradientMode"), shapeMode());
    rux::Render::setParamTex(RUX_PARAM("tGradientColor"), &color->getTexture());
    rux::Render::setParamTex(RUX_PARAM("tGradientAlpha"), &alpha->getTexture());
    context->compositeAuto(config);
    rux::Render::setShader(nullptr);
}

} // namespace qorv
