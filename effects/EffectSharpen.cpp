/*
 * Sharpens a tile with an unsharp mask drawn by a fragment shader. The work has two stages:
 * setupTile declares the pass and its attachments while the graph is built, and render draws when
 * the graph runs, with a payload carrying the configuration and handles between them. Where seam
 * data exists, the input is first padded into an extra attachment, and seamlessFor is asked at
 * both stages. The radius and amount also enter the hash and the stored block, so a setting added
 * to the shader belongs in those places too.
 */
#include "effects/EffectSharpen.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "gui/AutoWindow.h"
#include "gui/Control.h"
#include "rux/src/Render.h"
#include "texproject/Averager.h"
#include "texproject/GBuffer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <cmath>

namespace qorv {

// Keeps its own copy of the configuration, because the one in setupTile is gone by the time the
// pass runs. The attachments are held as handles and their textures fetched only in render.
struct EffectSharpenPayload : RenderPassPayload {
    EffectSharpenPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o)
        : config(c), input(std::move(i)), output(std::move(o)) {}
    LayerRenderConfig config;
    GraphRender::Handle input; // masked to the UV area
    GraphRender::Handle output;
    GraphRender::Handle padded; // null unless seam data pads the input
};

EffectSharpen::EffectSharpen()
    : mLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectsharpen.frag")
{
    pyVars.trackValue("radius", &radius);
    pyVars.trackValue("amount", &amount);
}

uint32_t EffectSharpen::getType() const { return effectTypeCode("SHRP"); }

// False means that the shader reads the masked input directly. This is so for live rendering, for
// an effect without a project and for a tile whose G-buffer is absent or has no seam data.
bool EffectSharpen::seamlessFor(const GraphRender& context, const UDIMTile& tile) const
{
    const LayerProject* project = getProject();
    if (!project || (context.mConfig.flags & GraphRender::kFlagLive))
        return false;
    const GBuffer* gbuffer = project->linkedMeshes.getGBuffer(tile);
    return gbuffer && gbuffer->seamlessAvailable(0);
}

GraphRender::Handle EffectSharpen::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                             const PaintingTile& tile, uint32_t channel,
                                             const LayerBlendStage& stage) const
{
    if (!relevant(channel))
        return Effect::setupTile(context, input, tile, channel, stage);
    if (!input)
        return GraphRender::Handle();
    // NaN compares false too: an unreadable radius sharpens nothing.
    if (!(radius > 0.0f) || (context.mConfig.flags & GraphRender::kFlagThumbnail) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    // From here on the radius is above zero, which render needs for log2(radius).
    const ChannelFormat format = context.requestFormat(channel);
    LayerRenderConfig config(channel, format, tile, getUID());
    config.blendStage = stage;
    // Only the configuration's copy loses its mask stack; the fallbacks above hand the caller's
    // stage on whole.
    config.blendStage.maskStack = 0;
    GraphRender::Handle output = declareAttachment(context, config);

    // Outside the UV area: the channel's default colour, transparent.
    vec4 outside = LayerProject::getDefaultChannelColor(int32_t(channel), true);
    // A two-component format has its alpha in y, so clearing w there would leave the outside
    // opaque.
    if (format.components == 2)
        outside.y = 0.0f;
    else
        outside.w = 0.0f;
    GraphRender::Handle masked = context.maskAttachmentToUVArea(input, outside, tile.tile);

    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    config.registerRenderPassDependencies(*pass);
    // The pass depends on the masked attachment, not on the raw input, so the masking is ordered
    // before the sharpening.
    pass->addInput(masked);
    pass->addOutput(output);
    SmartReference<EffectSharpenPayload> payload(new EffectSharpenPayload(config, masked, output));
    if (seamlessFor(context, tile.tile)) {
        // Declared as a second output because render fills it and then samples it within this same
        // pass.
        payload->padded = context.requestAttachment(context.requestAttachmentCreateInfo(tile, channel));
        pass->addOutput(payload->padded);
    }
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(new RenderMethodFunction<EffectSharpen, GraphRender, EffectSharpenPayload>(
            this, &EffectSharpen::render)),
        payload);
    return output;
}

void EffectSharpen::render(const GraphRender* context, const EffectSharpenPayload* payload) const
{
    if (!context || !payload || !payload->input || !payload->input->getTexture())
        return;
    const rux::Texture* source = payload->input->getTexture();
    // Asked again because the padding needs the seam data at the time of drawing. If it is no
    // longer there, the masked input is sharpened unpadded.
    if (payload->padded && payload->padded->getTexture() && seamlessFor(*context, payload->config.tile.tile)) {
        // Texels beyond an island's border take what lies across its seam (the islands'
        // average farther out), so the blur inside the unsharp mask reads no background.
        rux::Texture* padded = const_cast<rux::Texture*>(payload->padded->getTexture());
        const ChannelFormat format(source->getDesc());
        const UDIMTile& tile = payload->config.tile.tile;
        LayerProject* project = getProject();
        // Stays null without a project, and a buffer that is not valid is likewise passed on as
        // null.
        const Averager::AverageBuffer* average =
            project ? project->getAverageBuffer(int32_t(payload->config.channel), tile) : nullptr;
        context->applyPadding(padded, ChannelFormat(padded->getDesc()), source, format, tile,
                              average && average->buffer.valid(false) ? &average->buffer : nullptr);
        source = padded;
    }
    // Bound after the padding, which writes to a texture of its own, so that the quad lands in the
    // output.
    context->setOutput(payload->output, payload->config);
    const SmartReference<ShaderResource> shader = mLibrary.get(payload->config, true);
    if (!shader || !shader->finalize())
        return;
    context->setCompositeShader(&shader->getShader(), payload->config);
    // Turns the radius from texels into a fraction of the tile's width: 2 on a 1024 tile gives 2 /
    // 1024, about 0.00195. A width of 0 counts as 1 to avoid dividing by zero.
    const float width = float(payload->config.tile.width > 0 ? payload->config.tile.width : 1);
    rux::Render::setParam1f(RUX_PARAM("uHalfWidth"), radius / width);
    rux::Render::setParam1f(RUX_PARAM("uSharpenAmount"), amount);
    // A radius of 1 gives level 0, 4 gives 2 and 0.5 gives -1.
    rux::Render::setParam1f(RUX_PARAM("uSharpenLevel"), std::log2(radius));
    rux::Render::setParamTex(RUX_PARAM("tTexture"), source);
    context->compositeQuad(payload->config);
    rux::Render::setShader(nullptr);
}

uint64_t EffectSharpen::getHash(uint32_t channel, const UDIMTile& tile) const
{
    // Both settings change the picture, so both must change the hash; one left out would make an
    // edit of it look like no change.
    return Hash(Effect::getHash(channel, tile)).mix(radius).mix(amount).value;
}

void EffectSharpen::write(Serializer& serializer) const
{
    Effect::write(serializer);
    WriteBlock block("EfSHRP", serializer);
    block.write("amt", amount);
    block.write("rad", radius);
    block.commit();
}

void EffectSharpen::read(Serializer& serializer)
{
    Effect::read(serializer);
    // Data without this block leaves the radius and amount as they were.
    if (!serializer.nextBlockIs("EfSHRP"))
        return;
    ReadBlock block("EfSHRP", serializer);
    if (!block.found())
        return;
    block.read("amt", &amount);
    block.read("rad", &radius);
}

void EffectSharpen::placeGUI(AutoWindow* panel, uint32_t channels)
{
    AutoWindow* drawer = placeSettingsDrawer(panel);
    if (!drawer)
        return;
    const ControlCallback none;
    placeFloat(drawer, "Sharpen Strength", "painteffect_sharpen_sharpen_strength", amount, 0.0f, 4.0f, 0.0f, none);
    // The slider may go down to 0, which setupTile treats as no sharpening. The range binds the
    // panel only: read takes whatever was stored.
    placeFloat(drawer, "Sharpen Radius", "painteffect_sharpen_sharpen_radius", radius, 0.0f, 4.0f, 0.0f, none);
    drawer->arrangeElements();
    panel->arrangeElements();
    // With no channels the controls stay visible but cannot be edited.
    const bool any = ChannelBitmask(channels).word() != 0;
    for (size_t i = 0; i < drawer->getElementCount(); ++i)
        if (const SmartReference<Control> element = drawer->getElement(i))
            element->setEnabled(any);
}

} // namespace qorv
