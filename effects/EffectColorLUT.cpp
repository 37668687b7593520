/*
 * Applies a per-channel lookup table to a layer's tiles and keeps the histograms shown in the
 * settings panel. The table is baked from evaluate, kept as texels on the CPU, and uploaded as a
 * texture when a render asks for it. setupTile declares the graph pass, whose callback later runs
 * render, or updateGUIHistogram alone when the channel is not written. The panels array is shared
 * by the passes, the GUI callbacks and the serializer.
 */
#include "effects/EffectColorLUT.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <cmath>
#include <cstdio>

namespace qorv {

// Carries what setupTile requested to the callback that runs when the graph executes. output stays
// empty in a histogram-only pass, which makes updateGUIHistogram fall back to the input.
struct EffectColorLUTPayload : RenderPassPayload {
    EffectColorLUTPayload(const LayerRenderConfig& c, GraphRender::Handle i) : config(c), input(std::move(i)) {}
    LayerRenderConfig config; // holds its own copy of the painting tile
    GraphRender::Handle input;
    GraphRender::Handle output;
    GraphRender::Handle histogramTarget;
};

namespace {

// Bits of the compositor's flags under which no histogram is taken: no sparse paths
// and thumbnail renders.
constexpr uint32_t kColorLUTNoHistogramFlags = GraphRender::kFlagNoSparse | GraphRender::kFlagThumbnail;

// Uploads one row of RGBA float texels. Four components of four bytes make 16 bytes a texel, hence
// the pitch; with a single row the slice pitch equals the row pitch.
SmartReference<TextureResource> colorLUTTexture(const std::array<float, EffectColorLUT::kTableSize * 4>& texels)
{
    ChannelFormat format(4, 32, false);
    format.isFloat = true;
    rux::TextureDesc desc = format.getTextureDesc(EffectColorLUT::kTableSize, 1, false, false);
    // The table is only sampled, so the texture needs neither render target nor load/store use.
    desc.renderTarget = desc.loadStore = false;
    rux::TextureData data;
    data.mips[0] = texels.data();
    data.rowPitch[0] = EffectColorLUT::kTableSize * 16u;
    data.slicePitch[0] = EffectColorLUT::kTableSize * 16u;
    const rux::TextureData levels[1] = {data};
    return TextureResource::createFromData(desc, Slice<const rux::TextureData>(levels, 1), 0, 1001);
}

// A stored flag is a byte: any value but 0 is on (never a bool of another value).
void colorLUTReadFlag(const ReadBlock& block, Serializer::FieldLabel label, bool& flag)
{
    // Starting from the current value keeps the flag as it is when the label is absent.
    uint8_t stored = flag ? 1 : 0;
    if (block.read(label, &stored))
        flag = stored != 0;
}

} // namespace

EffectColorLUT::EffectColorLUT()
    : mShaders("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectcurves.frag")
{
    for (uint32_t c = 0; c < kEffectChannels; ++c)
        resetColorLUT(c);
}

EffectColorLUT::~EffectColorLUT() = default;

// Replaces each NaN component with the table position x, so that component passes its input
// through unchanged. Infinities are kept. NaN compares unequal even to itself, so one left in the
// table would make rebuildColorLUT see a change every time and drop the texture on each call.
vec4 EffectColorLUT::finiteTableEntry(vec4 value, float x)
{
    if (std::isnan(value.x))
        value.x = x;
    if (std::isnan(value.y))
        value.y = x;
    if (std::isnan(value.z))
        value.z = x;
    if (std::isnan(value.w))
        value.w = x;
    return value;
}

// Fills the identity ramp without calling evaluate: entry 51 holds 51/255 = 0.2 in all four
// components. The texture is dropped with it, so getColorLUT cannot hand out one made from the old
// texels.
void EffectColorLUT::resetColorLUT(uint32_t channel)
{
    if (channel >= kEffectChannels)
        return;
    std::array<float, kTableSize * 4>& texels = mLutTexels[channel];
    for (uint32_t i = 0; i < kTableSize; ++i)
        for (uint32_t k = 0; k < 4; ++k)
            texels[i * 4 + k] = float(i) / 255.0f;
    mLuts[channel] = SmartReference<TextureResource>();
}

// Bounds-checked entry to rebuildColorLUT, which indexes its arrays without a check.
void EffectColorLUT::updateColorLUT(uint32_t channel)
{
    if (channel >= kEffectChannels)
        return;
    rebuildColorLUT(channel);
}

// Bakes evaluate into a local table first and returns true only if it differs from the kept one.
// It is const because getColorLUT calls it during rendering; the texels and textures it replaces
// act as a cache.
bool EffectColorLUT::rebuildColorLUT(uint32_t channel) const
{
    std::array<float, kTableSize * 4> texels;
    for (uint32_t i = 0; i < kTableSize; ++i) {
        const float x = float(i) / 255.0f;
        const vec4 v = finiteTableEntry(evaluate(channel, x), x);
        texels[i * 4] = v.x;
        texels[i * 4 + 1] = v.y;
        texels[i * 4 + 2] = v.z;
        texels[i * 4 + 3] = v.w;
    }
    // An unchanged table keeps its texture, so calling this on every render costs the evaluation
    // but no new upload.
    if (texels == mLutTexels[channel])
        return false;
    mLutTexels[channel] = texels;
    mLuts[channel] = SmartReference<TextureResource>();
    return true;
}

const SmartReference<TextureResource>& EffectColorLUT::getColorLUT(uint32_t channel) const
{
    static const SmartReference<TextureResource> none;
    if (channel >= kEffectChannels)
        return none;
    // The table follows the settings however they were changed (the panel and a read
    // rebuild it at once; a script only changes the values).
    rebuildColorLUT(channel);
    // The rebuild above empties the slot when the texels changed, so this test covers both the
    // first use and a changed table. It has to come after the rebuild.
    if (!mLuts[channel])
        mLuts[channel] = colorLUTTexture(mLutTexels[channel]);
    return mLuts[channel];
}

// Returns the texels of the last reset or rebuild without evaluating again, so a setting changed
// since then is not in them. A channel out of range gets channel 0's table.
const std::array<float, EffectColorLUT::kTableSize * 4>& EffectColorLUT::getColorLUTTexels(uint32_t channel) const
{
    return mLutTexels[channel < kEffectChannels ? channel : 0];
}

// Declares at most one pass for the tile. A relevant channel gets a pass that writes the output
// and a histogram copy; any other channel gets a histogram-only pass if it has an input and "Live
// Histogram" is on. In the remaining cases the base class handles the tile, except that a relevant
// channel without input yields an empty handle.
GraphRender::Handle EffectColorLUT::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                              const PaintingTile& tile, uint32_t channel,
                                              const LayerBlendStage& stage) const
{
    if (channel >= kEffectChannels || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    const bool writes = relevant(channel);
    if (writes && !input)
        return GraphRender::Handle();
    if (!writes && (!input || !panels[channel].liveHistogram))
        return Effect::setupTile(context, input, tile, channel, stage);

    const ChannelFormat format = context.requestFormat(channel);
    LayerRenderConfig config(channel, format, tile, getUID());
    config.blendStage = stage;
    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    // Dependencies and the input are registered on the pass so the graph orders it after whatever
    // produces them.
    config.registerRenderPassDependencies(*pass);
    if (input)
        pass->addInput(input);
    SmartReference<EffectColorLUTPayload> payload(new EffectColorLUTPayload(config, input));
    // The histogram target takes the tile's attachment settings but a fixed side, so the cost of
    // counting does not grow with the tile size.
    GraphAttachment::CreateInfo info = context.requestAttachmentCreateInfo(tile, format);
    info.desc.width = kHistogramSide;
    info.desc.height = kHistogramSide;
    payload->histogramTarget = context.requestAttachment(info);
    pass->addOutput(payload->histogramTarget);
    if (writes) {
        payload->output = context.requestAttachment(tile, format);
        pass->addOutput(payload->output);
        pass->setExecuteCallback(
            SmartReference<RenderMethod>(new RenderMethodFunction<EffectColorLUT, GraphRender, EffectColorLUTPayload>(
                this, &EffectColorLUT::render)),
            payload);
        return payload->output;
    }
    // Nothing reads the histogram copy: marked as a result of the frame, the pass is
    // kept rather than dropped as unneeded.
    payload->histogramTarget->setOutput(true);
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(new RenderMethodFunction<EffectColorLUT, GraphRender, EffectColorLUTPayload>(
            this, &EffectColorLUT::updateGUIHistogram)),
        payload);
    // This effect leaves the channel's pixels alone here, so the base class decides which handle
    // is passed on.
    return Effect::setupTile(context, input, tile, channel, stage);
}

// Draws the input through the table and counts the histogram on one side of the draw. A tile seen
// for the first time is pending, so it is counted after the draw, from the output. Later renders
// count the output again with "Live Histogram" on; with it off they count the input before the
// draw.
void EffectColorLUT::render(const GraphRender* context, const EffectColorLUTPayload* payload) const
{
    if (!context || !payload || !payload->input || !payload->input->getTexture())
        return;
    const uint32_t c = payload->config.channel;
    if (c >= kEffectChannels)
        return;
    PanelData& panel = panels[c];
    const uint32_t tileIndex = payload->config.tile.tile.toTileIndex();
    if (!panel.tileHistograms.count(tileIndex)) {
        // The bare index creates an empty histogram, so the tile counts as known from now on.
        panel.tileHistograms[tileIndex];
        panel.tilePending[tileIndex] = true;
    }
    // Without "Live Histogram" the panel shows the input, counted only while this
    // effect is the one being edited.
    const bool before = !panel.liveHistogram && !panel.tilePending[tileIndex];
    if (before && LayerUtil::getEditorEffect() == this)
        updateGUIHistogram(context, payload);

    context->setOutput(payload->output, payload->config);
    const SmartReference<ShaderResource> shader = mShaders.get(payload->config, true);
    const SmartReference<TextureResource>& lut = getColorLUT(c);
    // Leaving here keeps the pending mark, so a tile whose shader or table was not ready gets its
    // first count on a later render.
    if (!shader || !shader->finalize() || !lut)
        return;
    context->setCompositeShader(&shader->getShader(), payload->config);
    rux::Render::setParamTex(RUX_PARAM("tTexture"), payload->input->getTexture());
    rux::Render::setParamTex(RUX_PARAM("uColorTable"), &lut->getTexture());
    context->compositeQuad(payload->config);
    rux::Render::setShader(nullptr);

    if (!before) {
        updateGUIHistogram(context, payload);
        // Cleared only after the call above, which reads the mark to choose the output as its
        // source.
        panel.tilePending[tileIndex] = false;
    }
}

// Copies the tile into the small target and counts it into the panel's histogram for that tile. It
// runs inside render or as the callback of a histogram-only pass, so it repeats the checks on
// payload and channel.
void EffectColorLUT::updateGUIHistogram(const GraphRender* context, const EffectColorLUTPayload* payload) const
{
    if (!context || !payload || (context->mConfig.flags & kColorLUTNoHistogramFlags) || !payload->histogramTarget)
        return;
    const uint32_t c = payload->config.channel;
    if (c >= kEffectChannels)
        return;
    PanelData& panel = panels[c];
    const uint32_t tileIndex = payload->config.tile.tile.toTileIndex();
    const bool pending = panel.tilePending[tileIndex];
    GraphRender::Handle source = payload->output;
    // The output is used when the histogram is live or the tile is pending; a missing output falls
    // back to the input.
    if ((!panel.liveHistogram && !pending) || !source)
        source = payload->input;
    if (!source || !source->getTexture())
        return;
    const ChannelFormat sourceFormat(source->getTexture()->getDesc());
    ChannelFormat targetFormat = sourceFormat;
    targetFormat.bits = 8;
    targetFormat.components = 4;
    targetFormat.isFloat = false;
    LayerRenderConfig config(c, sourceFormat, targetFormat, payload->config.tile, getUID());
    // The copy draws to another target, so the output bound by the caller is remembered and put
    // back.
    rux::Output* bound = rux::Render::getOutput();
    context->compositeAttachment(payload->histogramTarget, source, config, nullptr);
    rux::Render::setOutput(bound);

    Histogram& histogram = panel.tileHistograms[tileIndex];
    histogram.clear(0.0f, 0.0f, 0.0f, 0.0f);
    // Raised before the build, so it counts attempts, failed ones included.
    ++histogramBuildCount;
    if (!histogram.build(payload->histogramTarget->getTexture(), nullptr, 0.0f))
        Log::error("EffectColorLUT histogram failed to build.\n");
}

// Refreshes each shown channel's table before its controls are placed, so settings changed
// elsewhere are already in it.
void EffectColorLUT::placeGUI(AutoWindow* window, uint32_t channels)
{
    if (!window)
        return;
    for (int32_t c : ChannelBitmask(channels).ordered()) {
        updateColorLUT(uint32_t(c));
        placeChannelGUI(window, uint32_t(c));
    }
    window->arrangeElements();
}

void EffectColorLUT::placeChannelGUI(AutoWindow* window, uint32_t channel)
{
    if (!window || channel >= kEffectChannels)
        return;
    if (AutoWindow* inner = placeChannelSettingsDrawer(window, channel))
        inner->arrangeElements();
    window->arrangeElements();
    // Must follow the drawer's creation: placeCommonSettings sets the histogram display that
    // selectEditor passes to the hook.
    selectEditor(panels[channel].editor, channel);
}

// Builds the channel's drawer and fills it with the common controls. The local references end with
// the function, so the plain pointer returned relies on the drawer to keep the inner window alive.
AutoWindow* EffectColorLUT::placeChannelSettingsDrawer(AutoWindow* window, uint32_t channel)
{
    if (!window || channel >= kEffectChannels)
        return nullptr;
    char title[128];
    std::snprintf(title, sizeof(title), "%s Settings - %s", getLayerBaseName().c_str(),
                  getChannelName(int32_t(channel)));
    SmartReference<AutoWindow> inner(new AutoWindow());
    inner->setVisibleFrame(false);
    SmartReference<Drawer> drawer(new Drawer(title));
    drawer->setContainedWindow(inner, false);
    drawer->setOpen(panels[channel].open);
    // Writes the open state back to the panel data, from where a rebuilt panel and write both take
    // it.
    drawer->callback = [this, channel](Control* sender) {
        if (auto* d = dynamic_cast<Drawer*>(sender))
            panels[channel].open = d->getOpen();
    };
    window->addElement(drawer);
    window->addReturn();
    placeCommonSettings(inner.get(), channel);
    return inner.get();
}

// Creates the channel's controls and keeps plain pointers to them in its PanelData. The handlers
// compare a sender with these pointers to find its channel, so a control replaced here must also
// have its pointer replaced.
void EffectColorLUT::placeCommonSettings(AutoWindow* window, uint32_t channel)
{
    if (!window || channel >= kEffectChannels)
        return;
    PanelData& panel = panels[channel];
    const EffectHistogramViewHooks& hooks = getEffectHistogramViewHooks();
    SmartReference<Control> display;
    // Without a make hook there is no display: its pointer becomes null, and the later uses test
    // for that.
    if (hooks.make) {
        const LayerProject* project = getProject();
        // The tile list is gathered anew on each call, so tiles added to or removed from the
        // project are followed. Without a project it is empty.
        display = hooks.make(&panel.histogram, &panel.tileHistograms, [project]() {
            std::vector<uint32_t> counted;
            if (project)
                for (const PaintingTile& tile : project->paintingTiles)
                    counted.push_back(tile.tile.toTileIndex());
            return counted;
        });
    }
    panel.histogramDisplay = display.get();

    SmartReference<AutoWindow> frame(new AutoWindow());
    frame->setVisibleFrame(false);
    if (display)
        frame->addElement(display);
    panel.frame = frame.get();

    SmartReference<ListBox> list(new ListBox("Channel"));
    for (const char* item : {"RGB", "Red", "Green", "Blue"})
        list->addItem(item);
    // The list is tied to panel.editor, and onSelectChannel reads the selection from there rather
    // than from the list.
    list->trackValue(panel.editor);
    list->selectCallback = [this](Control* sender) { onSelectChannel(sender); };
    panel.channelListBox = list.get();
    window->addElement(list);
    window->addStretchSpace();

    SmartReference<Button> reset(new Button("Reset"));
    reset->callback = [this](Control* sender) { onResetSingle(sender); };
    panel.resetButton = reset.get();
    window->addElement(reset);
    SmartReference<Button> resetAll(new Button("Reset All"));
    resetAll->callback = [this](Control* sender) { onResetAll(sender); };
    panel.resetAllButton = resetAll.get();
    window->addElement(resetAll);
    window->addReturn();

    SmartReference<CheckBox> live(new CheckBox("Live Histogram"));
    live->trackValue(panel.liveHistogram);
    window->addElement(live);
    window->addSpace(20.0f);
    SmartReference<CheckBox> color(new CheckBox("Color Histogram"));
    color->trackValue(panel.colorHistogram);
    color->callback = [this](Control* sender) { onColorHistogram(sender); };
    panel.colorHistogramCheckBox = color.get();
    window->addElement(color);
    // A new display knows nothing of the stored flag, and the checkbox callback runs only on a
    // click, so it is passed on here.
    if (display && hooks.setColor)
        hooks.setColor(display.get(), panel.colorHistogram);
    window->addReturn();

    window->addElement(frame);
    window->addReturn();
}

// Keeps the editor as given but limits the mode sent to the display to 0 to 5: -1 is sent as 0 and
// 9 as 5.
void EffectColorLUT::selectEditor(int32_t editor, uint32_t channel)
{
    if (channel >= kEffectChannels)
        return;
    PanelData& panel = panels[channel];
    panel.editor = editor;
    const EffectHistogramViewHooks& hooks = getEffectHistogramViewHooks();
    if (panel.histogramDisplay && hooks.setChannelMode)
        hooks.setChannelMode(panel.histogramDisplay, editor < 0 ? 0 : editor > 5 ? 5 : editor);
}

// Empty in this class. The reset handlers call it before updateColorLUT, so values an override
// puts back reach the table in the same click.
void EffectColorLUT::resetEditor(int32_t, uint32_t) {}

// Finds the channel by comparing the sender with each panel's list box and returns it, or -1 with
// a warning. The test for a null sender matters: a panel not yet placed may hold a null pointer,
// which a null sender would match.
int32_t EffectColorLUT::onSelectChannel(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        if (sender && panels[c].channelListBox == sender) {
            selectEditor(panels[c].editor, c);
            updateColorLUT(c);
            return int32_t(c);
        }
    }
    Log::warning("EffectColorLUT::onSelectChannel - bad UI state");
    return -1;
}

// Resets only the editor now selected in the sender's channel, then bakes the table again.
int32_t EffectColorLUT::onResetSingle(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        if (sender && panels[c].resetButton == sender) {
            resetEditor(panels[c].editor, c);
            updateColorLUT(c);
            return int32_t(c);
        }
    }
    Log::warning("EffectColorLUT::onResetSingle - bad UI state");
    return -1;
}

int32_t EffectColorLUT::onResetAll(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        if (sender && panels[c].resetAllButton == sender) {
            // All editors are reset before the single rebuild below, so the table is baked once
            // rather than once per editor.
            for (int32_t e = 0; e < kEditorCount; ++e)
                resetEditor(e, c);
            updateColorLUT(c);
            return int32_t(c);
        }
    }
    Log::warning("EffectColorLUT::onResetAll - bad UI state");
    return -1;
}

// Changes only how the histogram is drawn, so unlike the other handlers it leaves the table alone.
int32_t EffectColorLUT::onColorHistogram(const Control* sender)
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        if (sender && panels[c].colorHistogramCheckBox == sender) {
            const EffectHistogramViewHooks& hooks = getEffectHistogramViewHooks();
            if (panels[c].histogramDisplay && hooks.setColor)
                hooks.setColor(panels[c].histogramDisplay, panels[c].colorHistogram);
            return int32_t(c);
        }
    }
    Log::warning("EffectColorLUT::onColorHistogram - bad UI state");
    return -1;
}

// Adds the two histogram flags to the base hash, so toggling either changes it. Multiplying
// between them makes their order count: live alone and color alone hash differently. A channel out
// of range uses channel 0's flags.
uint64_t EffectColorLUT::getHash(uint32_t channel, const UDIMTile& tile) const
{
    uint64_t h = Effect::getHash(channel, tile);
    const PanelData& panel = panels[channel < kEffectChannels ? channel : 0];
    h = (h * Hash::Prime) ^ uint64_t(panel.liveHistogram ? 1 : 0);
    h = (h * Hash::Prime) ^ uint64_t(panel.colorHistogram ? 1 : 0);
    return h;
}

// Stores the base effect, a header block with the channel count, then one "LUTPanel" block per
// channel. The header is closed before the panels, which follow it as separate blocks, the order
// read expects.
void EffectColorLUT::write(Serializer& serializer) const
{
    Effect::write(serializer);
    {
        WriteBlock block("EfCLUT", serializer);
        block.write("maxchan", kEffectChannels);
        block.commit();
    }
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        WriteBlock block("LUTPanel", serializer);
        block.write("live", panels[c].liveHistogram);
        block.write("color", panels[c].colorHistogram);
        block.write("open", panels[c].open);
        // Stored unsigned, so a negative editor becomes a huge number, which read clamps to the
        // last editor.
        block.write("chan", uint32_t(panels[c].editor));
        block.commit();
    }
}

void EffectColorLUT::read(Serializer& serializer)
{
    Effect::read(serializer);
    if (!serializer.nextBlockIs("EfCLUT"))
        return;
    // Stays 0 when "maxchan" is absent, which selects the older form below.
    uint32_t count = 0;
    {
        ReadBlock block("EfCLUT", serializer);
        if (!block.found())
            return;
        block.read("maxchan", &count);
        if (count == 0) {
            // Older files keep one pair of flags in the block itself.
            colorLUTReadFlag(block, "live", panels[0].liveHistogram);
            colorLUTReadFlag(block, "color", panels[0].colorHistogram);
            return;
        }
    }
    // Bounded by both counts: a file with fewer channels leaves the remaining panels as they were,
    // and a larger count cannot index past the array.
    for (uint32_t c = 0; c < count && c < kEffectChannels; ++c) {
        // Some other block here ends the panels early and is left unread for whatever follows.
        if (!serializer.nextBlockIs("LUTPanel"))
            break;
        ReadBlock block("LUTPanel", serializer);
        if (!block.found())
            continue;
        colorLUTReadFlag(block, "live", panels[c].liveHistogram);
        colorLUTReadFlag(block, "color", panels[c].colorHistogram);
        colorLUTReadFlag(block, "open", panels[c].open);
        // Preset with the current editor, so a block without "chan" keeps it.
        uint32_t editor = uint32_t(panels[c].editor);
        block.read("chan", &editor);
        // The editor indexes five editors: a stored value past them is clamped.
        panels[c].editor = int32_t(editor > uint32_t(EditorAlpha) ? uint32_t(EditorAlpha) : editor);
    }
}

// Bakes every channel once the stored settings are in place, since read itself touches only the
// panel data.
void EffectColorLUT::readFinalize()
{
    for (uint32_t c = 0; c < kEffectChannels; ++c)
        updateColorLUT(c);
}

} // namespace qorv
