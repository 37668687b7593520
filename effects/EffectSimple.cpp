/*
 * Records a full-tile pass for a tile and channel, then draws it when the render graph runs.
 * setupTile gathers the settings in a LayerRenderConfig, declares the pass and stores both in a
 * payload; render later works from that payload and asks the virtual getShader and
 * bindShaderParams for what differs between subclasses. The projector and gradient map feed the
 * hash and the stored blocks as well as the drawing.
 */
#include "effects/EffectSimple.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/Effect3D.h"
#include "rux/src/Render.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

namespace qorv {

EffectSimple::EffectSimple(const char* vertexPath, const char* fragmentPath)
    : projector(Projector::UV), mLibrary(vertexPath, fragmentPath)
{
    // Uses the mask as the base constructor left it; a subclass that changes channelMask in its
    // own constructor does so after this call.
    gradientMap.init(channelMask);
}

uint64_t EffectSimple::getHash(uint32_t channel, const UDIMTile& tile) const
{
    return gradientMap.getHash(channel, projector.getHash(Effect::getHash(channel, tile)));
}

void EffectSimple::write(Serializer& serializer) const
{
    Effect::write(serializer);
    {
        WriteBlock block("EfSimp", serializer);
        projector.write(block);
        block.commit();
    }
    gradientMap.write(serializer, channelMask);
}

void EffectSimple::read(Serializer& serializer)
{
    Effect::read(serializer);
    // Only the next block is looked at, so read must follow the order of write: base, projector,
    // gradient map.
    if (serializer.nextBlockIs("EfSimp")) {
        ReadBlock block("EfSimp", serializer);
        projector.read(block);
    }
    gradientMap.read(serializer);
}

rux::Shader* EffectSimple::getShader(const LayerRenderConfig& config) const
{
    const SmartReference<ShaderResource> shader = mLibrary.get(config, true);
    if (!shader || !shader->finalize())
        return nullptr;
    // The local reference ends here, so the raw pointer is good only while another owner keeps the
    // resource.
    return &shader->getShader();
}

void EffectSimple::bindShaderParams(const LayerRenderConfig&, uint32_t channel) const
{
    gradientMap.bindShaderParams(channel);
}

void EffectSimple::configureProjection(LayerRenderConfig& config) const { config.projectorMode = uint32_t(projector.mode); }

LayerRenderConfig EffectSimple::createConfig(GraphRender& context, uint32_t channel, const LayerBlendStage& stage,
                                             const PaintingTile& tile) const
{
    LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
    // Set before the hooks run, so configureBlending can adjust the copied stage without touching
    // the caller's.
    config.blendStage = stage;
    configureBlending(config);
    configureProjection(config);
    configureInputs(config);
    config.coverage = getEffectiveMaskCoverage(&context, tile.tile);
    return config;
}

GraphRender::Handle EffectSimple::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                            const PaintingTile& tile, uint32_t channel,
                                            const LayerBlendStage& stage) const
{
    if (!relevant(channel) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    LayerRenderConfig config = createConfig(context, channel, stage, tile);
    const ResultPass out = declareResultPass(context, input, config, vec4(0.0f, 0.0f, 0.0f, 0.0f));
    // Falls back with the configuration's own stage, so changes made by configureBlending still
    // count.
    if (!out)
        return Effect::setupTile(context, input, tile, config.channel, config.blendStage);
    // The pass body runs after this function has returned, so the configuration and handles travel
    // in the payload.
    setPassRender(*out.pass, this, &EffectSimple::render,
                  SmartReference<Effect3DPayload>(new Effect3DPayload(config, input, out.result, nullptr)));
    return out.result;
}

void EffectSimple::render(const GraphRender* context, const Effect3DPayload* payload) const
{
    if (!context || !payload)
        return;
    const LayerRenderConfig config = payload->config;
    perfStart("");
    if (rux::Shader* shader = getShader(config)) {
        context->setOutput(payload->output, config);
        context->setCompositeShader(shader, config);
        // Takes no shader argument, so it must follow setCompositeShader and come before the draw.
        bindShaderParams(config, config.channel);
        context->compositeAuto(config);
        rux::Render::setShader(nullptr);
    }
    // Outside the branch, so the measurement begun above is also closed when there is no shader.
    perfCollect();
}

} // namespace qorv
