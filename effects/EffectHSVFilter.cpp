/*
 * Recolours the result of the layers below, one shader pass per tile and channel, from four values
 * kept for each channel. Control comes in two stages: setupTile declares the pass while the render
 * graph is built and packs its config and handles into a payload, and render draws from that
 * payload when the graph runs the pass. The hash covers the same four arrays that render reads, so
 * an edit shows up as a changed hash. Saving and loading share one block of per-channel arrays.
 * The panel code remembers each channel's reset button, which is how a click finds its channel.
 */
#include "effects/EffectHSVFilter.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectBlocks.h"
#include "effects/EffectFactory.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "rux/src/Render.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <cstdio>

namespace qorv {

// Carries what render needs from setupTile, whose locals are gone by then. The config is a copy,
// and the handles are held for as long as the payload lives.
struct EffectHSVFilterPayload : RenderPassPayload {
    EffectHSVFilterPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o)
        : config(c), input(std::move(i)), output(std::move(o)) {}
    LayerRenderConfig config;
    GraphRender::Handle input;
    GraphRender::Handle output;
};

EffectHSVFilter::EffectHSVFilter()
    : mLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectHSVfilter.frag")
{
    channelMask.set(int32_t(kChannelNormal), false);
    channelMask.set(int32_t(kChannelAnisotropicDir), false);
    // The arrays start zeroed, which is not neutral: a contrast of 0 would turn every channel into
    // flat 0.5. The defaults must therefore be set here.
    for (uint32_t c = 0; c < kEffectChannels; ++c)
        resetChannel(c);
    openUI.fill(1);
    pyVars.trackValue("hue", &hue);
    pyVars.trackValue("saturation", &saturation);
    pyVars.trackValue("value", &value);
    pyVars.trackValue("contrast", &contrast);
}

uint32_t EffectHSVFilter::getType() const { return effectTypeCode("HSVF"); }

GraphRender::Handle EffectHSVFilter::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                               const PaintingTile& tile, uint32_t channel,
                                               const LayerBlendStage& stage) const
{
    // Tested before the input, so a channel this layer does not touch gets the base behaviour even
    // when the input is null.
    if (!relevant(channel))
        return Effect::setupTile(context, input, tile, channel, stage);
    if (!input)
        return GraphRender::Handle();
    // No pass can be declared without a graph, so the layers below are handed on unchanged instead
    // of being lost.
    if (!getProject() || !context.mRenderGraph)
        return input;
    const ChannelFormat format = context.requestFormat(channel);
    LayerRenderConfig config(channel, format, tile, getUID());
    config.blendStage = stage;
    GraphRender::Handle output = context.requestAttachment(tile, format);
    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    config.registerRenderPassDependencies(*pass);
    // The graph is told of the same two handles that the payload carries; render must not use an
    // attachment that is not declared here.
    pass->addInput(input);
    pass->addOutput(output);
    // Only the payload is fixed at this point. The hue, saturation, value and contrast are read
    // from the members when render runs.
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(new RenderMethodFunction<EffectHSVFilter, GraphRender, EffectHSVFilterPayload>(
            this, &EffectHSVFilter::render)),
        SmartReference<EffectHSVFilterPayload>(new EffectHSVFilterPayload(config, input, output)));
    return output;
}

void EffectHSVFilter::render(const GraphRender* context, const EffectHSVFilterPayload* payload) const
{
    if (!context || !payload || !payload->input || !payload->input->getTexture())
        return;
    const uint32_t c = payload->config.channel;
    // The channel indexes the four arrays below, so it must be under kEffectChannels.
    if (c >= kEffectChannels)
        return;
    context->setOutput(payload->output, payload->config);
    const SmartReference<ShaderResource> shader = mLibrary.get(payload->config, true);
    if (!shader || !shader->finalize())
        return;
    context->setCompositeShader(&shader->getShader(), payload->config);
    rux::Render::setParamTex(RUX_PARAM("tTexture"), payload->input->getTexture());
    rux::Render::setParam1f(RUX_PARAM("uHue"), hue[c]);
    rux::Render::setParam1f(RUX_PARAM("uSaturation"), saturation[c]);
    rux::Render::setParam1f(RUX_PARAM("uValue"), value[c]);
    rux::Render::setParam1f(RUX_PARAM("uContrast"), contrast[c]);
    // Contrast scales the distance from this pivot: at contrast 2, 0.75 becomes 1.0 and 0.25
    // becomes 0, while 0.5 stays.
    rux::Render::setParam1f(RUX_PARAM("uContrastPivot"), 0.5f);
    // A grey channel has no hue or saturation: only value and contrast apply.
    rux::Render::setParam1i(RUX_PARAM("uGrey"), channelSupportsColor(int32_t(c)) ? 0 : 1);
    context->compositeQuad(payload->config);
    // Unbinds the shader so that later drawing does not pick it up.
    rux::Render::setShader(nullptr);
}

uint64_t EffectHSVFilter::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(Effect::getHash(channel, tile));
    // The mixing order is part of the result: reordering the fields changes the hash of unchanged
    // settings. openUI is left out because it affects the panel and not the image.
    for (uint32_t c = 0; c < kEffectChannels; ++c)
        h.mix(hue[c]).mix(saturation[c]).mix(value[c]).mix(contrast[c]);
    return h.value;
}

void EffectHSVFilter::write(Serializer& serializer) const
{
    Effect::write(serializer);
    WriteBlock block("EfHSVF", serializer);
    // The count goes with the arrays because read needs it to know how many entries each one
    // holds.
    block.write("chanmax", kEffectChannels);
    block.write("huecycle", hue.data(), kEffectChannels);
    block.write("saturate", saturation.data(), kEffectChannels);
    block.write("value", value.data(), kEffectChannels);
    block.write("contrast", contrast.data(), kEffectChannels);
    block.write("openui", openUI.data(), kEffectChannels);
    block.commit();
}

void EffectHSVFilter::read(Serializer& serializer)
{
    Effect::read(serializer);
    // Looks ahead first: if another block follows, the members keep their values.
    if (!serializer.nextBlockIs("EfHSVF"))
        return;
    ReadBlock block("EfHSVF", serializer);
    if (!block.found())
        return;
    uint32_t count = 0;
    // Starts from 0, so without a stored count no entries are asked for. A count of 300 is cut to
    // 256.
    block.read("chanmax", &count);
    if (count > kStoredChannelLimit)
        count = kStoredChannelLimit;
    // Each field lands in scratch first, so a field of the wrong size changes nothing.
    const auto readFloats = [&](Serializer::FieldLabel label, std::array<float, kEffectChannels>& member) {
        std::array<float, kEffectChannels> stored{};
        const int64_t taken = readEffectArray(block, label, count, stored.data(), kEffectChannels);
        // Entries past the stored ones keep their values: a file with 8 channels replaces 0 to 7
        // and leaves 8 to 23.
        for (int64_t i = 0; i < taken; ++i)
            member[size_t(i)] = stored[size_t(i)];
    };
    readFloats("huecycle", hue);
    readFloats("saturate", saturation);
    readFloats("value", value);
    readFloats("contrast", contrast);
    // Read apart from the others because these are bytes, and the helper above takes float arrays.
    std::array<uint8_t, kEffectChannels> open{};
    const int64_t taken = readEffectArray(block, "openui", count, open.data(), kEffectChannels);
    for (int64_t i = 0; i < taken; ++i)
        openUI[size_t(i)] = open[size_t(i)];
}

void EffectHSVFilter::resetChannel(uint32_t channel)
{
    if (channel >= kEffectChannels)
        return;
    // Hue is added, so its neutral value is 0; the other three are factors, so theirs is 1.
    hue[channel] = 0.0f;
    saturation[channel] = 1.0f;
    value[channel] = 1.0f;
    contrast[channel] = 1.0f;
}

int32_t EffectHSVFilter::onResetChannel(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        // The null test matters: channels without a placed drawer hold a null button, so a null
        // sender would match the first of them and reset it.
        if (sender && mResetButtons[c] == sender) {
            resetChannel(c);
            return int32_t(c);
        }
    }
    Log::warning("EffectHSVFilter::onResetChannel - bad UI state");
    return -1;
}

void EffectHSVFilter::onResetAll()
{
    for (uint32_t c = 0; c < kEffectChannels; ++c)
        resetChannel(c);
}

void EffectHSVFilter::placeGUI(AutoWindow* panel, uint32_t channels)
{
    // Done before the null check, so that even a call without a panel forgets the buttons of the
    // previous one. These pointers are not owned and may outlast their buttons.
    mResetButtons.fill(nullptr);
    if (!panel)
        return;
    for (int32_t c : ChannelBitmask(channels).ordered())
        placeChannelHSVPanel(panel, uint32_t(c));
    SmartReference<Button> resetAll(new Button("Reset All"));
    resetAll->setTooltip("painteffect_hsvfilter_reset_defaults_all", false);
    resetAll->callback = [this]() { onResetAll(); };
    panel->addElement(resetAll);
    panel->addReturn();
    panel->arrangeElements();
}

void EffectHSVFilter::placeChannelHSVPanel(AutoWindow* panel, uint32_t channel)
{
    if (!panel || channel >= kEffectChannels)
        return;
    char title[128];
    std::snprintf(title, sizeof(title), "%s Settings - %s", getLayerBaseName().c_str(),
                  getChannelName(int32_t(channel)));
    SmartReference<AutoWindow> contents(new AutoWindow());
    contents->setVisibleFrame(false);
    SmartReference<Drawer> drawer(new Drawer(title));
    drawer->setContainedWindow(contents, false);
    drawer->setOpen(openUI[channel] != 0);
    // A plain pointer, because a counted reference to the drawer inside its own callback would
    // keep the drawer alive for good.
    Drawer* drawerPtr = drawer.get();
    drawer->callback = [this, channel, drawerPtr]() { openUI[channel] = drawerPtr->getOpen() ? 1 : 0; };
    panel->addElement(drawer);
    panel->addReturn();

    // Normal gets neither colour sliders nor, below, a value slider; contrast is all that is left
    // for it.
    const bool color = channelSupportsColor(int32_t(channel)) && channel != kChannelNormal;
    const ControlCallback none;
    if (color) {
        // Hue is a fraction of a full turn, so 0.25 is 90 degrees and 1 is back at the start.
        placeFloat(contents.get(), "Hue", "painteffect_hsvfilter_hue", hue[channel], 0.0f, 1.0f, 1.0f, none);
        placeFloat(contents.get(), "Saturation", "painteffect_hsvfilter_saturation", saturation[channel], 0.0f, 4.0f,
                   2.0f, none);
    }
    if (channel != kChannelNormal)
        placeFloat(contents.get(), "Value", "painteffect_hsvfilter_value", value[channel], 0.0f, 4.0f, 2.0f, none);
    placeFloat(contents.get(), "Contrast", "painteffect_hsvfilter_contrast", contrast[channel], 0.0f, 10.0f, 2.0f,
               none);
    SmartReference<Button> reset(new Button("Reset Defaults"));
    reset->setTooltip("painteffect_hsvfilter_reset_defaults", false);
    // The sender is passed on because onResetChannel finds the channel by comparing it with the
    // pointer stored on the next line. Without that entry a click would only log a warning.
    reset->callback = [this](Control* sender) { onResetChannel(sender); };
    mResetButtons[channel] = reset.get();
    contents->addElement(reset);
    contents->arrangeElements();
    panel->arrangeElements();
}

} // namespace qorv
