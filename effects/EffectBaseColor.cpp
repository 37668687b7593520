/*
 * Turns a table of one colour per channel into single-texel attachments. Setting up a tile copies
 * the channel's colour into a payload and declares a pass; the pass later clears the attachment
 * from that copy, so edits made in between do not reach it. The same table feeds the hash, the
 * solid-colour tests and the stored block.
 */
#include "effects/EffectBaseColor.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectBlocks.h"
#include "effects/EffectFactory.h"
#include "rux/src/Render.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

namespace qorv {

struct EffectBaseColorPayload : RenderPassPayload {
    EffectBaseColorPayload(const LayerRenderConfig& c, GraphRender::Handle o, const vec4& col)
        : config(c), output(std::move(o)), color(col) {}
    LayerRenderConfig config;
    GraphRender::Handle output;
    vec4 color;
};

EffectBaseColor::EffectBaseColor() { resetColors(); }

uint32_t EffectBaseColor::getType() const { return effectTypeCode("BASE"); }

void EffectBaseColor::setChannelColor(uint32_t channel, float red, float green, float blue)
{
    if (channel >= kEffectChannels)
        return;
    // Each channel has three floats, so channel 5 fills entries 15 to 17 and the last one, 23,
    // fills 69 to 71. A higher channel would write past the table, hence the check above.
    mColors[channel * 3] = red;
    mColors[channel * 3 + 1] = green;
    mColors[channel * 3 + 2] = blue;
}

vec3 EffectBaseColor::getChannelColor(uint32_t channel) const
{
    if (channel >= kEffectChannels)
        return vec3(0.0f, 0.0f, 0.0f);
    return vec3(mColors[channel * 3], mColors[channel * 3 + 1], mColors[channel * 3 + 2]);
}

void EffectBaseColor::resetColors()
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        // The default's alpha is dropped, since the table has no place for it; setupTile supplies
        // 1.
        const vec4 d = LayerProject::getDefaultChannelColor(int32_t(c), false);
        setChannelColor(c, d.x, d.y, d.z);
    }
}

bool EffectBaseColor::isSolidBlack(uint32_t channel) const
{
    if (channel >= kEffectChannels)
        return false;
    const vec3 c = getChannelColor(channel);
    // The mask's grey is in red alone, so an entry of (0, 1, 1) still counts as black.
    if (channel == 0)
        return c.x == 0.0f;
    return c.x == 0.0f && c.y == 0.0f && c.z == 0.0f;
}

bool EffectBaseColor::isSolidWhite(uint32_t channel) const
{
    if (channel >= kEffectChannels)
        return false;
    const vec3 c = getChannelColor(channel);
    return c.x == 1.0f && c.y == 1.0f && c.z == 1.0f;
}

uint64_t EffectBaseColor::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(Effect::getHash(channel, tile));
    // Covers the entries of every channel, so a new colour for channel 5 also changes the hash
    // asked for channel 0.
    for (float v : mColors)
        h.mix(v);
    return h.value;
}

void EffectBaseColor::write(Serializer& serializer) const
{
    Effect::write(serializer);
    WriteBlock block("EfBsClr", serializer);
    block.write("ccount", kColorFloats);
    block.write("colors", mColors.data(), kColorFloats);
    block.commit();
}

void EffectBaseColor::read(Serializer& serializer)
{
    Effect::read(serializer);
    if (!serializer.nextBlockIs("EfBsClr"))
        return;
    ReadBlock block("EfBsClr", serializer);
    if (!block.found())
        return;
    uint32_t count = 0;
    block.read("ccount", &count);
    // Values land here first and only the number taken is copied, so a short list keeps the rest
    // of the table: 36 floats replace channels 0 to 11 and leave 12 to 23.
    std::array<float, kColorFloats> stored{};
    const int64_t taken = readEffectArray(block, "colors", count, stored.data(), kColorFloats);
    for (int64_t i = 0; i < taken; ++i)
        mColors[size_t(i)] = stored[size_t(i)];
}

vec4 EffectBaseColor::clearColorForComponents(const vec4& color, int32_t components)
{
    // With (0.25, 0.5, 0.75, 1), one component gives (0.25, 1, 1, 1). Two components take alpha as
    // the second value, not green. The default also covers counts outside 1 to 4.
    switch (components) {
    case 1:
        return vec4(color.x, 1.0f, 1.0f, 1.0f);
    case 2:
        return vec4(color.x, color.w, 1.0f, 1.0f);
    case 3:
        return vec4(color.x, color.y, color.z, 1.0f);
    default:
        return color;
    }
}

GraphRender::Handle EffectBaseColor::setupTile(GraphRender& context, const GraphRender::Handle&,
                                               const PaintingTile& tile, uint32_t channel,
                                               const LayerBlendStage&) const
{
    // Without a graph no pass can be declared, and the caller gets an empty handle.
    if (!context.mRenderGraph)
        return GraphRender::Handle();
    const ChannelFormat format = context.requestFormat(channel);
    GraphAttachment::CreateInfo info = context.requestAttachmentCreateInfo(tile, channel);
    // The key and size replace those prepared for the tile: a constant colour needs one texel,
    // whatever the tile's size.
    info.key = getKey(channel, tile.tile);
    info.desc.width = 1;
    info.desc.height = 1;
    const vec3 rgb = getChannelColor(channel);
    const vec4 color(rgb.x, rgb.y, rgb.z, 1.0f);
    LayerRenderConfig config(channel, format, tile, getUID());
    GraphRender::Handle output = context.requestAttachment(info);
    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    config.registerRenderPassDependencies(*pass);
    pass->addOutput(output);
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(new RenderMethodFunction<EffectBaseColor, GraphRender, EffectBaseColorPayload>(
            this, &EffectBaseColor::render)),
        SmartReference<EffectBaseColorPayload>(new EffectBaseColorPayload(config, output, color)));
    return output;
}

void EffectBaseColor::render(const GraphRender* context, const EffectBaseColorPayload* payload) const
{
    if (!context || !payload)
        return;
    const ChannelFormat format = context->requestFormat(payload->config.channel);
    context->renderColor(payload->output, clearColorForComponents(payload->color, format.components));
    // Leaves no output bound once the clear is done.
    rux::Render::setOutput(nullptr);
}

} // namespace qorv
