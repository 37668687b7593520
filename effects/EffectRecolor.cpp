/*
 * Recolours a channel from an analysis that spans its tiles. setupTilesAndChannels declares one
 * analysis pass per channel and one drawing pass per tile that waits for it. The analysis pass
 * ends in updateHistogram, which picks how much work to redo, builds, and fills the shader records
 * that render draws with. Results for the panel come back from the device later and are collected
 * by getHash through updateUIDataFromGPU, which may replace main colours and ask for an undo step.
 * Const methods change the per-channel settings, snapshots and analyses, so a composite can alter
 * state that is saved with the layer.
 */
#include "effects/EffectRecolor.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectBlocks.h"
#include "effects/EffectFactory.h"
#include "rux/src/Render.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/StasisLocker.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace qorv {

// One analysis pass for one channel, holding the inputs of its tiles together. The config carries
// the tile of the first work item, but renderHistogram reads only its channel.
struct EffectRecolorHistoPayload : RenderPassPayload {
    EffectRecolorHistoPayload(const LayerRenderConfig& c) : config(c) {}
    LayerRenderConfig config;
    std::map<UDIMTile, GraphRender::Handle> inputs;
    // Per tile with a G-buffer: its UV islands, so texels off the mesh are not analysed.
    std::map<UDIMTile, GraphRender::Handle> masks;
    // Taken from the context's flags at setup and handed to updateHistogram, which leaves the
    // snapshot and undo state alone when it is set.
    bool live = false;
};

namespace {

// The version an input carries when the graph keeps it (or took it from its cache);
// 0 for anything else, whose content is not known to equal an earlier input's. An alias
// is never trusted: its target's version is the content before the aliasing pass wrote.
uint64_t recolorInputVersion(const GraphAttachment& input)
{
    const GraphAttachment::Data& d = input.data();
    if (d.type != GraphAttachment::kRegular && d.type != GraphAttachment::kCached)
        return 0;
    // Without a key or with another cache mode, two inputs cannot be compared, so the answer is 0
    // and updateHistogram scans again.
    if (d.cacheMode != 1 || d.hash == kRenderGraphNoKey)
        return 0;
    const uint64_t v = Hash(d.key).mix(d.hash).value;
    // 0 is reserved for an unknown version, so a real hash that happens to be 0 is reported as 1.
    return v ? v : 1;
}

} // namespace

// One tile's drawing pass. The output handle is the one declared for the tile and becomes the
// tile's result.
struct EffectRecolorPayload : RenderPassPayload {
    EffectRecolorPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o)
        : config(c), input(std::move(i)), output(std::move(o)) {}
    LayerRenderConfig config;
    GraphRender::Handle input;
    GraphRender::Handle output;
};

namespace {

// The settings the pixel-shader records are made from in the channel's mode.
std::array<CommonRecolor::ColorData, 10> recolorModeSettings(const EffectRecolor::Channel& ch)
{
    if (ch.mode == EffectRecolor::kMultipleColors)
        return ch.mainColors;
    if (ch.mode == EffectRecolor::kCustomColors)
        return ch.customColors;
    // The single-colour modes use only the first record. updateHistogram passes a slot count of 1
    // for them, so the other nine stay at their defaults.
    std::array<CommonRecolor::ColorData, 10> one{};
    one[0] = ch.global;
    return one;
}

} // namespace

EffectRecolor::EffectRecolor()
    : mLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectrecolor.frag")
{
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        // The analysis must exist before resetChannel, which reads the detected colour count from
        // it.
        mAnalysis[c] = std::make_unique<HistogramRecolor>();
        resetChannel(c);
        // Records the fresh state as already written, so that the first commitAnalysisSnapshot
        // does not take the defaults for a change and ask for an undo step.
        mChannels[c].writtenHash = storedSnapshotHash(c);
    }
}

EffectRecolor::~EffectRecolor() = default;

uint32_t EffectRecolor::getType() const { return effectTypeCode("RECO"); }

// True when recolouring has nothing to apply, in which case setupTilesAndChannels passes the input
// through. In the two list modes the ten slots are looked at whatever the chosen count is, so a
// target left in slot 8 counts even with three colours asked for.
bool EffectRecolor::isNoTargetColor(uint32_t c) const
{
    const Channel& ch = channelSettings(c);
    if (ch.mode == kSimple || ch.mode == kPrimaryColor)
        return !ch.global.hasTargetColor();
    const auto& list = ch.mode == kMultipleColors ? ch.mainColors : ch.customColors;
    return std::none_of(list.begin(), list.end(), [](const CommonRecolor::ColorData& d) { return d.hasTargetColor(); });
}

void EffectRecolor::resetChannelColors(uint32_t c, uint32_t mode)
{
    Channel& ch = channelSettings(c);
    // Any mode other than kCustomColors resets the main colours.
    for (CommonRecolor::ColorData& d : mode == kCustomColors ? ch.customColors : ch.mainColors)
        d.reset(mode == kCustomColors);
}

void EffectRecolor::resetChannelMainColors(uint32_t c)
{
    resetChannelColors(c, kMultipleColors);
    addUIChannelContent(c);
}

void EffectRecolor::resetChannelCustomColors(uint32_t c)
{
    resetChannelColors(c, kCustomColors);
    addUIChannelContent(c);
}

void EffectRecolor::resetChannel(uint32_t c)
{
    Channel& ch = channelSettings(c);
    ch.global.reset(false);
    ch.mode = kSimple;
    resetChannelMainColors(c);
    resetChannelCustomColors(c);
    // Asks for as many colours as were detected: 5 detected gives 5, none detected gives 0. It
    // runs after the main colours are reset, so a change of count carries reset colours over and
    // not the old ones.
    setUserMainColorCount(c, analysis(c).uiData.words[CommonRecolor::UIData::kDetected], false);
    ch.customCount = 0;
}

// Clamps the wanted count to what the analysis detected and moves the main colours to their slots
// in the new grouping. With 5 detected, a count of 8 becomes 5 and a count of 0 becomes 1, but 0
// stays 0 when it comes from automatic detection. With none detected the result is 0.
void EffectRecolor::setUserMainColorCount(uint32_t c, uint32_t count, bool fromAutoDetect)
{
    Channel& ch = channelSettings(c);
    const uint32_t detected = analysis(c).uiData.words[CommonRecolor::UIData::kDetected];
    uint32_t low = detected > 0 ? 1 : 0;
    if (fromAutoDetect)
        low = std::min(low, count);
    const uint32_t high = std::min(std::max(detected, low), kMaxColors);
    ch.askedCount = std::clamp(count, low, high);
    // The old count is clamped to the same range, so colours are carried over from a grouping
    // within the detected count. It takes the new value only after updateUserColorsCount has used
    // it.
    ch.previousCount = std::clamp(ch.previousCount, low, high);
    updateUserColorsCount(c, ch.previousCount, ch.askedCount);
    ch.previousCount = ch.shownCount = ch.askedCount;
    addUIChannelContent(c);
}

// Keeps a user's settings with the detected colour they belong to when the number of groups
// changes. For a new slot it takes the detected colour's index, finds that index in the old
// group's sorted list and follows the old group's table back to the old slot. If new slot 2 holds
// index 7, and 7 stands at position 0 of the old sorted list whose previous[0] is 1, then slot 2
// receives old main colour 1.
void EffectRecolor::updateUserColorsCount(uint32_t c, uint32_t previous, uint32_t next)
{
    if (previous == next)
        return;
    Channel& ch = channelSettings(c);
    const HistogramRecolor& a = analysis(c);
    // Slots that find no match keep these defaults. When either count is 0 or above the maximum
    // there is no table to follow, and the whole list falls back to defaults.
    std::array<CommonRecolor::ColorData, kMaxColors> carried{};
    if (next >= 1 && next <= kMaxColors && previous >= 1 && previous <= kMaxColors) {
        // The grouping into n colours lies at index n - 1.
        const CommonRecolor::GroupData& g = a.groups[next - 1];
        const CommonRecolor::GroupData& p = a.groups[previous - 1];
        for (uint32_t i = 0; i < kMaxColors; ++i) {
            const int32_t d = g.slots[i];
            // -1 ends the list of used slots.
            if (d == -1)
                break;
            if (std::find(std::begin(g.sorted), std::end(g.sorted), d) == std::end(g.sorted))
                continue;
            const int32_t* k = std::find(std::begin(p.sorted), std::end(p.sorted), d);
            if (k == std::end(p.sorted))
                continue;
            const int32_t e = p.previous[k - std::begin(p.sorted)];
            // Table words come from the device: only a real slot is followed.
            if (e >= 0 && e < int32_t(kMaxColors))
                carried[i] = ch.mainColors[size_t(e)];
        }
    }
    ch.mainColors = carried;
}

// Leaves a pending type 6 for the next analysis, which chooseUpdateType keeps over the smaller
// types in a finished composite. Changing the trigger alters settingsHash and so getHash, which is
// how the request shows up as a change of the layer.
void EffectRecolor::requestUpdateColors(uint32_t c)
{
    Channel& ch = channelSettings(c);
    if (ch.mode != kMultipleColors)
        return;
    HistogramRecolor& a = analysis(c);
    if (a.updateType <= 6)
        a.updateType = 6;
    ch.trigger = (ch.trigger + 1) % kTriggerCycle;
}

// Collects the result of the last finished analysis. While the device has not delivered it,
// readBackPending stays set and a later call tries again; true is returned only on the call that
// takes the data.
bool EffectRecolor::updateUIDataFromGPU(uint32_t c, bool takeMainColors) const
{
    Channel& ch = mChannels[c < kEffectChannels ? c : 0];
    if (!ch.readBackPending)
        return false;
    // The link comes back with the panel record; both are taken together.
    if (analysis(c).linkPending() && !analysis(c).linkReady())
        return false;
    bool changed = false;
    if (!analysis(c).updateUIData(ch.mode, changed, takeMainColors))
        return false;
    ch.readBackPending = false;
    const bool moved = applyLinkedMainColors(c);
    if (ch.mode == kMultipleColors) {
        // The relinked colours differ from those the last composite used, so the project is told
        // that the layer changed.
        if (moved)
            if (LayerProject* project = getProject())
                project->layerChanged(getOwner(), "Recolor colours relinked");
        // The panel shows no more colours than were found: 6 asked for and 4 detected shows 4,
        // while askedCount stays at 6.
        ch.shownCount = std::min(ch.askedCount, analysis(c).uiData.words[CommonRecolor::UIData::kDetected]);
    }
    commitAnalysisSnapshot(c);
    return true;
}

// Takes the main colours as the analysis matched them to the new groups. Returns whether they
// moved, and false when they were not taken.
bool EffectRecolor::applyLinkedMainColors(uint32_t c) const
{
    Channel& ch = mChannels[c < kEffectChannels ? c : 0];
    std::array<CommonRecolor::ColorData, kMaxColors> linked{}, from{};
    bool moved = false;
    if (!analysis(c).takeLinked(linked, from, moved) || ch.mode != kMultipleColors)
        return false;
    // The link was computed from the colours buildAnalysis handed over. If the main colours have
    // been edited since, the result is dropped, as taking it would overwrite the edit.
    if (std::memcmp(from.data(), ch.mainColors.data(), sizeof(from)) != 0)
        return false;
    ch.mainColors = linked;
    return moved;
}

// Covers the mode, asked count, trigger and main colours only. An edit of the global or custom
// colours does not change it, so it does not lead commitAnalysisSnapshot to an undo step.
uint64_t EffectRecolor::storedSnapshotHash(uint32_t c) const
{
    const Channel& ch = channelSettings(c);
    Hash h;
    h.mix(ch.mode).mix(ch.askedCount).mix(ch.trigger);
    for (const CommonRecolor::ColorData& d : ch.mainColors)
        d.updateHash(h);
    return h.value;
}

void EffectRecolor::commitAnalysisSnapshot(uint32_t c) const
{
    if (c >= kEffectChannels)
        return;
    Channel& ch = mChannels[c];
    const uint64_t h = storedSnapshotHash(c);
    // During an edit writtenHash is left as it was, so the difference is still seen by the first
    // commit after the edit ends.
    if (h == ch.writtenHash || editInProgress)
        return;
    ch.writtenHash = h;
    History::forceUndoHint("Modify Layer (Recolor Layer)");
    if (Editor::Main)
        Editor::Main->setHistoryPushPending(true);
}

// Covers the settings that affect the drawn result, including the global and custom colours that
// storedSnapshotHash leaves out. The open state of the drawer is not part of it.
uint64_t EffectRecolor::settingsHash(uint32_t c) const
{
    const Channel& ch = channelSettings(c);
    Hash h;
    h.mix(ch.mode);
    ch.global.updateHash(h);
    h.mix(ch.askedCount).mix(ch.customCount).mix(ch.trigger);
    for (const CommonRecolor::ColorData& d : ch.mainColors)
        d.updateHash(h);
    for (const CommonRecolor::ColorData& d : ch.customColors)
        d.updateHash(h);
    return h.value;
}

uint64_t EffectRecolor::getHash(uint32_t channel, const UDIMTile& tile) const
{
    if (channel >= kEffectChannels)
        return Effect::getHash(channel, tile);
    Channel& ch = mChannels[channel];
    const uint64_t settings = settingsHash(channel);
    ch.dirty = settings != ch.lastHash;
    ch.lastHash = settings;
    Hash h(settings);
    h.mix(Effect::getHash(channel, tile));
    // The analysis spans every active tile: a tile joining or leaving changes all.
    if (const LayerProject* project = getProject()) {
        // Without an owning layer no tile counts as excluded; buildAnalysis applies the same rule
        // to its list of active tiles.
        const Layer* layer = getOwner();
        for (const PaintingTile& t : project->getPaintingTiles())
            if (!layer || !layer->excludedTiles.count(t.tile))
                h.mix(t.tile.toTileIndex());
    }
    // Runs after the hash is mixed, so colours relinked here do not alter the value being
    // returned; they show in the next call's hash.
    updateUIDataFromGPU(channel, false);
    return h.value;
}

void EffectRecolor::setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const
{
    // Holds pointers into the work list, which must not grow or shrink until the results are
    // written.
    std::map<uint32_t, std::vector<GraphEffectWork*>> byChannel;
    const bool hidden = setUpWhileHidden(context);
    for (GraphEffectWork& item : work) {
        // Items without an analysis are settled at once: a channel that is not relevant or a
        // hidden layer passes the input through, and a relevant channel without a render graph
        // takes the base class's path.
        if (!relevant(item.channel) || !context.mRenderGraph)
            item.result = relevant(item.channel) && !hidden
                              ? Effect::setupTile(context, item.below, item.tile, item.channel, item.stage)
                              : item.below;
        else
            byChannel[item.channel].push_back(&item);
    }
    // A channel with three tiles gets one analysis pass with three inputs, followed by up to three
    // drawing passes.
    for (auto& [c, items] : byChannel) {
        const ChannelFormat format = context.requestFormat(c);
        LayerRenderConfig histoConfig(c, format, items.front()->tile, getUID());
        SmartReference<EffectRecolorHistoPayload> histo(new EffectRecolorHistoPayload(histoConfig));
        histo->live = (context.mConfig.flags & GraphRender::kFlagLive) != 0;
        SmartReference<RenderPass> histoPass = context.mRenderGraph->declareRenderPass();
        for (GraphEffectWork* item : items) {
            if (!item->below)
                continue;
            histoPass->addInput(item->below);
            histo->inputs[item->tile.tile] = item->below;
            const LayerProject* project = getProject();
            // Without a G-buffer or a mask attachment the tile is still analysed, only without a
            // mask. The mask has the input's size.
            if (project && project->linkedMeshes.getGBuffer(item->tile.tile)) {
                GraphRender::Handle mask = context.requestAttachment(item->below->width(), item->below->height(),
                                                                     ChannelFormat(1, 8, false));
                if (mask) {
                    histoPass->addOutput(mask);
                    histo->masks[item->tile.tile] = mask;
                }
            }
        }
        // With no input for the channel there is nothing to analyse, so the analysis callback is
        // not attached and the items fall back to the base class.
        if (histo->inputs.empty()) {
            for (GraphEffectWork* item : items)
                item->result =
                    hidden ? item->below : Effect::setupTile(context, item->below, item->tile, c, item->stage);
            continue;
        }
        // Nothing may read the analysis pass's output: marked as a frame result it is
        // kept, and every recolor pass of the channel waits for it.
        GraphRender::Handle analysed = context.requestDummyAttachment();
        analysed->setOutput(true);
        histoPass->addOutput(analysed);
        histoPass->setExecuteCallback(
            SmartReference<RenderMethod>(
                new RenderMethodFunction<EffectRecolor, GraphRender, EffectRecolorHistoPayload>(
                    this, &EffectRecolor::renderHistogram)),
            histo);

        // While a custom source colour is being picked the layer below shows as it is.
        const bool picking = customPicking && mChannels[c].mode == kCustomColors;
        // A hidden layer is set up only to keep its analysis current.
        const bool unchanged = isNoTargetColor(c) || !getProject() || picking || hidden;
        // The analysis pass is already declared at this point, so items passed through here still
        // have their colours analysed; only the drawing is left out.
        for (GraphEffectWork* item : items) {
            if (!item->below || unchanged || item->tile.width == 0 || item->tile.height == 0) {
                item->result = item->below;
                continue;
            }
            LayerRenderConfig config(c, format, item->tile, getUID());
            config.blendStage = item->stage;
            GraphRender::Handle output = declareAttachment(context, config);
            SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
            config.registerRenderPassDependencies(*pass);
            // The shader records that the analysis fills are the effect's own buffers, which the
            // graph does not know as attachments. This input is what makes the drawing wait for
            // them.
            pass->addInput(analysed);
            pass->addInput(item->below);
            pass->addOutput(output);
            pass->setExecuteCallback(
                SmartReference<RenderMethod>(new RenderMethodFunction<EffectRecolor, GraphRender, EffectRecolorPayload>(
                    this, &EffectRecolor::render)),
                SmartReference<EffectRecolorPayload>(new EffectRecolorPayload(config, item->below, output)));
            item->result = output;
        }
    }
}

void EffectRecolor::renderHistogram(const GraphRender* context, const EffectRecolorHistoPayload* payload) const
{
    if (!context || !payload || payload->inputs.empty())
        return;
    HistogramRecolor::Tiles textures;
    std::map<UDIMTile, uint64_t> versions;
    // An input without a texture is left out of both maps, so they hold the same tiles when
    // updateHistogram compares versions.
    for (const auto& [tile, input] : payload->inputs)
        if (input && input->getTexture()) {
            textures[tile] = input->getTexture();
            versions[tile] = recolorInputVersion(*input);
        }
    // The islands white on black (all white where the G-buffer counts the whole tile).
    mPixelMasks.clear();
    for (const auto& [tile, mask] : payload->masks) {
        if (!mask || !mask->getTexture() || !textures.count(tile))
            continue;
        // The white fill has to come first, because the masking call then writes black over it and
        // would otherwise be wiped out.
        context->renderColor(mask, vec4(1.0f, 1.0f, 1.0f, 1.0f));
        context->maskTextureToUVArea(const_cast<rux::Texture*>(mask->getTexture()), tile, vec4(0.0f, 0.0f, 0.0f, 1.0f));
        mPixelMasks[tile] = mask->getTexture();
    }
    updateHistogram(textures, versions, payload->config.channel, payload->live);
    // The masks are attachments of this frame's graph, so the map must not keep their textures
    // after the build.
    mPixelMasks.clear();
}

// Decides how much of the analysis to redo. In a finished composite with several colours, a pure
// settings change gives 2, changed inputs 1, no target colour 4 and an immediate need 5. The
// result is then raised to the type still pending.
EffectRecolor::UpdateChoice EffectRecolor::chooseUpdateType(bool live, bool multiple, bool dirty, bool inputsSame,
                                                            bool immediate, bool noTarget, bool switched,
                                                            uint32_t prev)
{
    UpdateChoice choice;
    uint32_t t = 0;
    if (live) {
        // Nothing moved since the last analysis: nothing to do.
        if (!dirty && inputsSame) {
            choice.skip = true;
            return choice;
        }
        // A settings change alone refreshes the pixel shader's records; an input that
        // changed (or may have) is scanned again, also in a live composite (the layers
        // below are what is being painted), but without the blocking target link.
        t = dirty && inputsSame && !immediate && prev != 6 ? 2 : 4;
    } else if (!multiple) {
        // Outside the multiple colours mode a finished composite runs type 4 even when nothing
        // changed.
        t = 4;
    } else if (switched) {
        // Entering the multiple colours mode returns directly, so a pending type is not considered
        // here, and the permanent buffers are made anew before the build.
        choice.type = 3 + (noTarget ? 1 : 0);
        choice.recreateBuffers = true;
        return choice;
    } else if (immediate || noTarget) {
        t = 4 + (immediate ? 1 : 0);
    } else {
        // Only the settings moved and the inputs are what was scanned: no new histogram.
        t = dirty && inputsSame ? 2 : 1;
    }
    // The larger type wins: after a load the pending 3 replaces a computed 1, and a requested 6
    // replaces a 2.
    choice.type = std::max(t, prev);
    return choice;
}

// Compares the main colours with the snapshot of the last finished analysis and tells whether the
// next one must not wait for a later pass. Only the multiple colours mode can need it. The ten
// slots are compared, also those beyond the asked count.
bool EffectRecolor::needImmediateUpdate(uint32_t c, bool& countChanged) const
{
    countChanged = false;
    const Channel& ch = channelSettings(c);
    if (ch.mode != kMultipleColors)
        return false;
    countChanged = ch.snapshotCount != ch.askedCount;
    bool immediate = countChanged;
    // Only the step to or from a contrast of 1 matters: 1.0 to 1.3 counts as a change, 1.3 to 1.5
    // does not.
    const auto unitContrast = [](float v) { return std::fabs(v - 1.0f) <= 1e-4f; };
    for (size_t s = 0; s < kMaxColors; ++s) {
        const CommonRecolor::ColorData& now = ch.mainColors[s];
        const CommonRecolor::ColorData& then = ch.snapshotColors[s];
        if (now.visible != then.visible || now.hasTarget != then.hasTarget)
            immediate = true;
        else if (!now.hasTarget &&
                 (now.invert != then.invert || unitContrast(now.contrast) != unitContrast(then.contrast)))
            immediate = true;
    }
    return immediate;
}

// Runs one build of the given type and returns whether that type includes the histogram step, not
// whether the build succeeded. The caller must have checked the project and the channel.
bool EffectRecolor::buildAnalysis(const HistogramRecolor::Tiles& textures, uint32_t c, uint32_t type) const
{
    const LayerProject* project = getProject();
    const Channel& ch = mChannels[c];
    HistogramRecolor& a = analysis(c);
    // The painted tiles that the layer does not exclude, which may include tiles that have no
    // texture in this composite.
    std::vector<UDIMTile> active;
    const Layer* layer = getOwner();
    for (const PaintingTile& t : project->getPaintingTiles())
        if (!layer || !layer->excludedTiles.count(t.tile))
            active.push_back(t.tile);
    // The type, the colour count and the colours to link from are read by the build, so they are
    // set before it.
    a.updateType = type;
    a.userColorCount = ch.askedCount;
    a.linkSettings = ch.mainColors;
    const bool scans = (HistogramRecolor::sUpdateTypeMask[type < 7 ? type : 6] & HistogramRecolor::kStepHistogram) != 0;
    ++mBuildCount;
    if (scans)
        ++mHistogramBuildCount;
    if (!a.build(textures, active, ch.mode, project->channelIsGrayscale(int32_t(c)), &mPixelMasks))
        Log::error("EffectRecolor histogram failed to build.\n");
    return scans;
}

// Brings one channel's analysis and shader records up to date. The order matters: the pending type
// is read first, then the builds run, then the shader records are made from their result, and only
// a finished composite stores the new state as the snapshot.
void EffectRecolor::updateHistogram(const HistogramRecolor::Tiles& textures,
                                    const std::map<UDIMTile, uint64_t>& versions, uint32_t c, bool live) const
{
    const LayerProject* project = getProject();
    if (!project || c >= kEffectChannels)
        return;
    rux::Render::pushProfileGroup("updateHistogram");
    Channel& ch = mChannels[c];
    HistogramRecolor& a = analysis(c);
    const uint64_t settings = settingsHash(c);
    const bool dirty = !ch.analysed || settings != ch.analysedHash;
    // An input is known unchanged only when both it and the one scanned last carry the
    // same cache version; anything else is scanned again.
    bool inputsSame = ch.analysed && versions.size() == ch.analysedInputs.size();
    for (const auto& [tile, version] : versions) {
        const auto last = ch.analysedInputs.find(tile);
        inputsSame = inputsSame && version != 0 && last != ch.analysedInputs.end() && last->second == version;
    }
    // Read before the build, because buildAnalysis overwrites the type; a live composite puts this
    // value back at the end.
    const uint32_t prev = a.updateType;
    bool countChanged = false;
    const bool immediate = needImmediateUpdate(c, countChanged);
    const bool multiple = ch.mode == kMultipleColors;
    const UpdateChoice choice = chooseUpdateType(live, multiple, dirty, inputsSame, immediate, isNoTargetColor(c),
                                                 multiple && ch.snapshotMode != kMultipleColors, prev);
    if (choice.skip) {
        rux::Render::popProfileGroup();
        return;
    }
    if (choice.recreateBuffers && !a.initializePermanentBuffers())
        Log::error("EffectRecolor histogram failed to build.\n");
    bool scanned = buildAnalysis(textures, c, choice.type);
    // A first build from the stored analysis alone (type 3) is followed by one that
    // scans the inputs. (Our analysis groups every colour count in one pass, so a count
    // change needs no second build.)
    if (!live && multiple && !scanned && (choice.type == 3 || prev == 3))
        scanned = buildAnalysis(textures, c, 1);
    // The number of records in use must fit the list recolorModeSettings returns: the asked count
    // for main colours, the custom count for custom ones, otherwise one.
    const uint32_t slots = ch.mode == kMultipleColors ? ch.askedCount : ch.mode == kCustomColors ? ch.customCount : 1;
    if (!a.initializeEffectPixelShaderData(ch.mode, recolorModeSettings(ch), slots, mShaderColors[c],
                                           mShaderGlobals[c]))
        Log::error("EffectRecolor histogram failed to build.\n");
    // Kept only after a scan, in live composites too, since these versions stand for the inputs
    // the current histogram was made from.
    if (scanned)
        ch.analysedInputs = versions;
    if (live) {
        // A live composite leaves the snapshot, the undo history and the next finished
        // analysis's type alone.
        a.updateType = prev;
        rux::Render::popProfileGroup();
        return;
    }
    // From here on getHash polls for the panel data and the linked colours of this analysis.
    ch.readBackPending = true;
    if (multiple) {
        ch.snapshotCount = ch.askedCount;
        ch.snapshotColors = ch.mainColors;
    }
    ch.snapshotMode = ch.mode;
    ch.analysed = true;
    // The hash taken before the build, so a setting that changes afterwards makes the channel
    // dirty again.
    ch.analysedHash = settings;
    // Clears the pending type; left in place, it would win in chooseUpdateType and repeat the same
    // work in the next composite.
    a.updateType = 0;
    commitAnalysisSnapshot(c);
    rux::Render::popProfileGroup();
}

void EffectRecolor::render(const GraphRender* context, const EffectRecolorPayload* payload) const
{
    if (!context || !payload || !payload->input || !payload->input->getTexture())
        return;
    const uint32_t c = payload->config.channel;
    const LayerProject* project = getProject();
    // The records exist only after updateHistogram has run for the channel; until then nothing is
    // drawn.
    if (c >= kEffectChannels || !project || !mShaderColors[c].valid(false) || !mShaderGlobals[c].valid(false))
        return;
    const Channel& ch = mChannels[c];
    LayerShaderLibrary::Permutation permutation(payload->config);
    // Matches the ten records that recolorModeSettings returns.
    permutation.extraDefines.push_back({"MAIN_COLORS_COUNT", "10"});
    // The single-colour modes have their own shader variant, in line with the single record made
    // for them.
    if (ch.mode == kSimple || ch.mode == kPrimaryColor)
        permutation.extraDefines.push_back({"IS_GLOBAL", ""});
    if (project->channelIsGrayscale(int32_t(c)))
        permutation.extraDefines.push_back({"IS_GRAYSCALE", ""});
    context->setOutput(payload->output, payload->config);
    const SmartReference<ShaderResource> shader = mLibrary.get(permutation, true);
    if (!shader || !shader->finalize())
        return;
    context->setCompositeShader(&shader->getShader(), payload->config);
    rux::Render::setParamTex(RUX_PARAM("tTexture"), payload->input->getTexture());
    rux::Render::setParamBuf(RUX_PARAM("bRecolorColors"), &mShaderColors[c]);
    rux::Render::setParamBuf(RUX_PARAM("bRecolorGlobal"), &mShaderGlobals[c]);
    rux::Render::setParam1i(RUX_PARAM("uRecolorActive"), 1);
    context->compositeQuad(payload->config);
    rux::Render::setShader(nullptr);
}

// stasisGather stores and readFinalize retrieves under this key, so both must derive it here;
// changing the bytes or their order would leave stored records unfound.
uint64_t EffectRecolor::stasisKey(uint64_t token)
{
    // The type code's bytes as they lie in memory.
    Hash h(token);
    for (uint8_t b : {uint8_t(0x4F), uint8_t(0x43), uint8_t(0x45), uint8_t(0x52)})
        h.mix(b);
    return h.value;
}

void EffectRecolor::stasisGather() const
{
    RecolorStasisPayload payload;
    for (uint32_t c = 0; c < kEffectChannels; ++c)
        payload.uiData[c] = analysis(c).uiData;
    StasisLocker::store(payload, stasisKey(getEffectStasisToken()));
}

void EffectRecolor::readFinalize()
{
    RecolorStasisPayload payload;
    // When nothing is stored under the key, the panel data stays as read left it.
    if (!StasisLocker::retrieve(payload, stasisKey(getEffectStasisToken()), true))
        return;
    for (uint32_t c = 0; c < kEffectChannels; ++c)
        analysis(c).uiData = payload.uiData[c];
}

void EffectRecolor::write(Serializer& serializer) const
{
    Effect::write(serializer);
    std::array<bool, kEffectChannels> open{};
    std::array<uint32_t, kEffectChannels> modes{}, counts{}, custom{}, triggers{};
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        const Channel& ch = mChannels[c];
        // What a later analysis is measured against: the state this write keeps.
        mChannels[c].writtenHash = storedSnapshotHash(c);
        open[c] = ch.drawerOpen;
        modes[c] = ch.mode;
        // At least one colour is stored: a count of 0, as with nothing detected, is written as 1.
        counts[c] = std::clamp(ch.askedCount, 1u, kMaxColors);
        custom[c] = std::min(ch.customCount, kMaxColors);
        triggers[c] = ch.trigger;
    }
    {
        WriteBlock block("EfRecol", serializer);
        block.write("chanmax", kEffectChannels);
        block.write("openui", open.data(), kEffectChannels);
        block.write("mode", modes.data(), kEffectChannels);
        block.write("colcount", counts.data(), kEffectChannels);
        block.write("cuscount", custom.data(), kEffectChannels);
        block.write("trigger", triggers.data(), kEffectChannels);
        block.commit();
    }
    // The lists follow one another, each running over the channels: the global colours, ten main
    // colours per channel, ten custom colours per channel, then the analyses. read walks them in
    // this order, so the two must change together.
    for (const Channel& ch : mChannels)
        ch.global.write(serializer);
    for (const Channel& ch : mChannels)
        for (const CommonRecolor::ColorData& d : ch.mainColors)
            d.write(serializer);
    for (const Channel& ch : mChannels)
        for (const CommonRecolor::ColorData& d : ch.customColors)
            d.write(serializer);
    for (uint32_t c = 0; c < kEffectChannels; ++c)
        analysis(c).write(serializer);
}

void EffectRecolor::read(Serializer& serializer)
{
    Effect::read(serializer);
    // Data without this block leaves the settings as they are and consumes nothing further.
    if (!serializer.nextBlockIs("EfRecol"))
        return;
    uint32_t stored = 0;
    {
        ReadBlock block("EfRecol", serializer);
        if (!block.found())
            return;
        block.read("chanmax", &stored);
        // The stored count drives the loops below, so it is bounded before use.
        stored = std::min(stored, kStoredChannelLimit);
        // Applies a stored array to as many channels as were read; channels beyond that keep their
        // present values.
        const auto readWords = [&](Serializer::FieldLabel label, const auto& apply) {
            std::array<uint32_t, kEffectChannels> words{};
            const int64_t taken = readEffectArray(block, label, stored, words.data(), kEffectChannels);
            for (int64_t i = 0; i < taken; ++i)
                apply(mChannels[size_t(i)], words[size_t(i)]);
        };
        std::array<uint8_t, kEffectChannels> open{};
        const int64_t opened = readEffectArray(block, "openui", stored, open.data(), kEffectChannels);
        for (int64_t i = 0; i < opened; ++i)
            mChannels[size_t(i)].drawerOpen = open[size_t(i)] != 0;
        // Clamped as the writer does: a stored value past the ranges would pick a shader
        // variant or index past the ten settings.
        readWords("mode", [](Channel& ch, uint32_t v) { ch.mode = std::min(v, uint32_t(kPrimaryColor)); });
        // The three counts start out equal, so loading does not look like a change of count and no
        // colours are moved between slots.
        readWords("colcount", [](Channel& ch, uint32_t v) {
            ch.askedCount = ch.previousCount = ch.shownCount = std::clamp(v, 1u, kMaxColors);
        });
        readWords("cuscount", [](Channel& ch, uint32_t v) { ch.customCount = std::min(v, kMaxColors); });
        readWords("trigger", [](Channel& ch, uint32_t v) { ch.trigger = v % kTriggerCycle; });
    }
    // With 30 channels stored, 24 are kept and the blocks of the other 6 are read into the surplus
    // objects.
    const uint32_t kept = std::min(stored, kEffectChannels);
    // Blocks of channels past 24 are read and dropped so the next list starts in place.
    CommonRecolor::ColorData surplus;
    for (uint32_t c = 0; c < stored; ++c)
        (c < kept ? mChannels[c].global : surplus).read(serializer);
    // The first round reads the main colours and the second the custom ones, in the nesting write
    // uses.
    for (uint32_t list = 0; list < 2; ++list)
        for (uint32_t c = 0; c < stored; ++c)
            for (uint32_t s = 0; s < kMaxColors; ++s) {
                CommonRecolor::ColorData& d =
                    c < kept ? (list == 0 ? mChannels[c].mainColors[s] : mChannels[c].customColors[s]) : surplus;
                d.read(serializer);
            }
    CommonRecolor::MeanColor surplusMean;
    std::array<CommonRecolor::MainColor, CommonRecolor::kMainColors> surplusMain{};
    for (uint32_t c = 0; c < stored; ++c) {
        if (c < kept) {
            analysis(c).read(serializer);
            // The first build after loading starts from the stored analysis; updateHistogram then
            // follows it with a scan.
            analysis(c).updateType = 3;
        } else {
            CommonRecolor::readAnalysis(serializer, surplusMean, surplusMain);
        }
    }
    for (uint32_t c = 0; c < kept; ++c) {
        Channel& ch = mChannels[c];
        // Taken after the colours are in place, so that the loaded state itself does not count as
        // a change.
        ch.writtenHash = storedSnapshotHash(c);
        // What was read is the snapshot; the next analysis starts from the stored one.
        ch.snapshotMode = ch.mode;
        ch.snapshotCount = ch.askedCount;
        ch.snapshotColors = ch.mainColors;
        // Makes the first updateHistogram treat the channel as dirty and its inputs as unknown,
        // whatever their versions are.
        ch.analysed = false;
        ch.analysedInputs.clear();
    }
}

} // namespace qorv
