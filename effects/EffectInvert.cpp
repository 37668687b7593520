/*
 * Adds an inverting pass to the render graph for a tile and channel. setupTile only declares the
 * pass: it requests the output attachment and records input, output and shader configuration in a
 * payload. When the graph executes the pass, render receives that payload, binds the input texture
 * and draws one quad into the output.
 */
#include "effects/EffectInvert.h"

#include "effects/EffectFactory.h"
#include "rux/src/Render.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

namespace qorv {

// Holds its own copies, because setupTile's locals are gone by the time the pass executes.
struct EffectInvertPayload : RenderPassPayload {
    EffectInvertPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o)
        : config(c), input(std::move(i)), output(std::move(o)) {}
    LayerRenderConfig config;
    GraphRender::Handle input;
    GraphRender::Handle output;
};

EffectInvert::EffectInvert()
    : mLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectinvert.frag")
{
    // With this bit cleared, setupTile takes its pass-through branch for the channel.
    channelMask.set(int32_t(kChannelAnisotropicDir), false);
}

uint32_t EffectInvert::getType() const { return effectTypeCode("INVT"); }

GraphRender::Handle EffectInvert::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                            const PaintingTile& tile, uint32_t channel,
                                            const LayerBlendStage& stage) const
{
    if (!relevant(channel))
        return Effect::setupTile(context, input, tile, channel, stage);
    if (!input)
        return GraphRender::Handle();
    if (!getProject() || !context.mRenderGraph)
        return input;
    const ChannelFormat format = context.requestFormat(channel);
    LayerRenderConfig config(channel, format, tile, getUID());
    config.blendStage = stage;
    GraphRender::Handle output = context.requestAttachment(tile, format);
    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    // Dependencies, input and output are all declared before execution, so the graph can place
    // this pass after the one that fills the input.
    config.registerRenderPassDependencies(*pass);
    pass->addInput(input);
    pass->addOutput(output);
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(new RenderMethodFunction<EffectInvert, GraphRender, EffectInvertPayload>(
            this, &EffectInvert::render)),
        SmartReference<EffectInvertPayload>(new EffectInvertPayload(config, input, output)));
    // The handle is returned before anything is drawn; the attachment holds the inverted image
    // only once the pass has run.
    return output;
}

void EffectInvert::render(const GraphRender* context, const EffectInvertPayload* payload) const
{
    if (!context || !payload || !payload->input || !payload->input->getTexture())
        return;
    context->setOutput(payload->output, payload->config);
    const SmartReference<ShaderResource> shader = mLibrary.get(payload->config, true);
    if (!shader || !shader->finalize())
        return;
    context->setCompositeShader(&shader->getShader(), payload->config);
    rux::Render::setParamTex(RUX_PARAM("tTexture"), payload->input->getTexture());
    context->compositeQuad(payload->config);
    // Unbinds the shader so that later drawing does not inherit it.
    rux::Render::setShader(nullptr);
}

} // namespace qorv
