/*
 * Gives layer effects their identity, storage, hashes and default pass set-up. The compositor's
 * work list enters at setupTilesAndChannels, which groups it by channel and hands each group to
 * setupTiles and from there to setupTile, the usual points for derived effects to override. Passes
 * are then built through declareResultPass, which relies on declareResultAttachment to choose a
 * plain, copied or cleared target. The id ties these parts together: getKey builds attachment keys
 * from it, so it must stay unique, and construction, reading, cloning and regeneration all take
 * care of that.
 */
#include "effects/Effect.h"

#include "app/Profiler.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectBlocks.h"
#include "effects/EffectFactory.h"
#include "scene/SceneObject.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/LayerRenderConfig.h"
#include "texproject/compositor/RenderGraph.h"

#include <cstdio>

namespace qorv {

namespace {

// Ids with the top bit set are refused: a counter raised that far would soon wrap
// onto ids in use.
constexpr uint64_t kEffectUIDTopBit = uint64_t(1) << 63;

// Works on the id in place: zero comes back as a fresh id, while any other value is kept and
// registered so that later ids do not collide with it.
void assignEffectUID(uint64_t& uid)
{
    if (uid & kEffectUIDTopBit)
        uid = 0;
    LayerProject::generateOrRegisterLayerID(uid);
}

} // namespace

Effect::Effect() { assignEffectUID(mUID); }

Effect::~Effect() = default;

// Finds the member in pyVars by name and writes through its pointer. An unknown name, a null name
// or a member that is not a float, such as a published int or bool, gives false and changes
// nothing.
bool Effect::setParameter(const char* name, float value)
{
    const auto found = name ? pyVars.vars.find(name) : pyVars.vars.end();
    // The type test has to come before the cast below: the member is a bare void pointer, and
    // writing a float through a pointer to another type would corrupt it.
    if (found == pyVars.vars.end() || *found->second.type != typeid(float))
        return false;
    *static_cast<float*>(found->second.member) = value;
    return true;
}

// Clearing the id first forces a fresh one. getKey and getEffectStasisToken mix in the id, so
// their values change with it.
void Effect::regenerateUID()
{
    mUID = 0;
    assignEffectUID(mUID);
}

void Effect::write(Serializer& serializer) const
{
    WriteBlock block("EfBase", serializer);
    const uint32_t count = kEffectChannels;
    block.write("numHash", count);
    int64_t hashes[kEffectChannels];
    // The hashes are stored as signed 64-bit values; the casts here and in read() keep the bit
    // pattern, so a hash with its top bit set survives the round trip.
    for (uint32_t c = 0; c < kEffectChannels; ++c)
        hashes[c] = int64_t(storedHashes[c]);
    block.write("hashes", hashes, kEffectChannels);
    block.write("UID", int64_t(mUID));
    block.commit();
}

void Effect::read(Serializer& serializer)
{
    // Each block of an effect follows the one before it: a missing one is not searched
    // for through the blocks of whatever follows the effect.
    if (!serializer.nextBlockIs("EfBase"))
        return;
    ReadBlock block("EfBase", serializer);
    if (!block.found())
        return;
    // Starts at the full 24, so a block without a stored count is still read as holding one hash
    // per channel.
    uint32_t count = kEffectChannels;
    block.read("numHash", &count);
    uint64_t hashes[kEffectChannels];
    const int64_t taken = readEffectArray(block, "hashes", count, hashes, kEffectChannels);
    // Only the entries actually taken are copied; the remaining channels keep the hashes they had.
    for (int64_t c = 0; c < taken; ++c)
        storedHashes[size_t(c)] = hashes[c];
    // Starts at zero, so a block without an id ends up with a fresh one from assignEffectUID.
    int64_t uid = 0;
    block.read("UID", &uid);
    mUID = uint64_t(uid);
    assignEffectUID(mUID);
}

SmartReference<LayerEffect> Effect::clone() const
{
    SmartReference<Effect> copy = allocateEffectByType(getType(), mOwner);
    if (!copy)
        return SmartReference<LayerEffect>();
    // Saved before the blocks are read, because read() replaces the copy's id with the one stored
    // by this effect. Two effects sharing an id would produce the same attachment keys.
    const uint64_t uid = copy->getUID();
    // A large effect (painted content) writes megabytes: start at 1 MiB and grow in
    // large steps rather than copying the buffer many times.
    MemoryWriteStream out(int64_t(1) << 20, int64_t(16) << 20);
    Serializer writer(&out, Serializer::HintSceneFile);
    // Both write() here and read() below are virtual, so the settings of a derived effect travel
    // along without a clone of its own.
    write(writer);
    MemoryReadStream in(out.data, out.length());
    Serializer reader(&in, Serializer::HintSceneFile);
    copy->read(reader);
    copy->setUID(uid);
    return SmartReference<LayerEffect>(copy.get());
}

LayerProject* Effect::getProject() const { return mOwner ? mOwner->getProject() : nullptr; }

bool Effect::setUpWhileHidden(const GraphRender& context) const
{
    // 0x8: the composite ignores visibility, so a hidden layer shows as if visible.
    return mOwner && !mOwner->visible && !(context.mConfig.flags & 0x8u);
}

bool Effect::relevant(uint32_t channel) const
{
    // Callers pass 0xFFFFFFFF for "no channel": a shift by 32 or more is undefined.
    return channel < kEffectChannels && channelMask.has(int32_t(channel));
}

// Without a project the sub-hash is the bare basis. With one, the viewport level of detail is
// mixed in for every effect, but the mesh hash only for a mesh-dependent effect on a channel it
// writes, so changing a mesh leaves the hashes of other effects as they were.
uint64_t Effect::getHash(uint32_t channel, const UDIMTile& tile) const
{
    uint64_t project = Hash::Basis;
    if (const LayerProject* p = getProject()) {
        Hash meshes;
        if (dependsOnMesh() && relevant(channel))
            meshes.mix(p->linkedMeshes.meshesHash);
        project = Hash().mix(meshes.value).mix(uint8_t(p->options.getViewportLOD())).value;
    }
    return Hash().mix(channel).mix(uint32_t(tile.u)).mix(uint32_t(tile.v)).mix(project).value;
}

// Settings and project state are left out on purpose of identity: the key says whose result this
// is, and stays the same when a setting changes, while getHash tells whether the content is still
// current.
uint64_t Effect::getKey(uint32_t channel, const UDIMTile& tile) const
{
    return Hash().mix(channel).mix(uint32_t(tile.u)).mix(uint32_t(tile.v)).mix(mUID).value;
}

uint64_t Effect::getEffectStasisToken() const
{
    Hash h;
    h.mix(mUID);
    if (const LayerProject* p = getProject())
        if (p->owner)
            h.mix(p->owner->id);
    return h.value;
}

std::string Effect::typeCodeText(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t c = uint8_t(code >> shift);
        if (c >= 0x20 && c < 0x7f) {
            text += char(c);
        } else {
            // Room for the backslash, the x, two hex digits and the terminator.
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

void Effect::setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const
{
    // Pointers are sorted instead of the items, so the caller's vector keeps its order and the
    // results land in its own elements.
    std::vector<GraphEffectWork*> order;
    order.reserve(work.size());
    for (GraphEffectWork& item : work)
        order.push_back(&item);
    std::stable_sort(order.begin(), order.end(), [](const GraphEffectWork* a, const GraphEffectWork* b) {
        if (a->channel != b->channel)
            return a->channel < b->channel;
        return a->tile.tile < b->tile.tile;
    });
    // Takes one run of equal channels per turn. For sorted channels 0, 0, 2 the first turn covers
    // items 0 to 1 and the second starts at item 2. This works only because the sort put equal
    // channels side by side.
    for (size_t first = 0; first < order.size();) {
        const uint32_t channel = order[first]->channel;
        size_t end = first;
        while (end < order.size() && order[end]->channel == channel)
            ++end;
        const std::vector<GraphEffectWork*> tiles(order.begin() + std::ptrdiff_t(first),
                                                  order.begin() + std::ptrdiff_t(end));
        // Numbers from 24 up, such as the 0xFFFFFFFF used for no channel, are not effect channels,
        // so what lies below passes through unchanged.
        if (channel >= kEffectChannels) {
            for (GraphEffectWork* item : tiles)
                item->result = item->below;
        } else {
            setupTiles(context, channel, tiles);
        }
        first = end;
    }
}

void Effect::setupTiles(GraphRender& context, uint32_t channel, const std::vector<GraphEffectWork*>& tiles) const
{
    for (GraphEffectWork* item : tiles)
        item->result = setupTile(context, item->below, item->tile, channel, item->stage);
}

GraphRender::Handle Effect::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                      const PaintingTile& tile, uint32_t channel, const LayerBlendStage& stage) const
{
    if (input)
        return input;
    if (stage.blendMode == kBlendModeReplace)
        return GraphRender::Handle();
    GraphEffectWork work(channel, tile);
    work.stage = stage;
    return compositeGraphEffectWork(context, work, vec4(0.0f, 0.0f, 0.0f, 0.0f), nullptr, mUID);
}

GraphRender::Handle Effect::declareAttachment(GraphRender& context, const LayerRenderConfig& config) const
{
    GraphAttachment::CreateInfo info = context.requestAttachmentCreateInfo(config.tile, config.channel);
    info.key = getKey(config.channel, config.tile.tile);
    return context.requestAttachment(info);
}

namespace {

// An alias of the attachment under the key: the graph orders the writes to it after
// those before, without a copy.
GraphRender::Handle effectResultAlias(GraphRender& context, const GraphRender::Handle& of, uint64_t key)
{
    GraphAttachment::CreateInfo info;
    info.type = GraphAttachment::kAlias;
    info.aliasOf = of;
    info.key = key;
    return context.requestAttachment(info);
}

// A clear colour for a result that must not show where the pass draws nothing: alpha
// (and the second component of one- and two-component formats, which holds alpha
// there) zeroed.
vec4 effectTransparentClear(vec4 color, const ChannelFormat& format)
{
    color.w = 0.0f;
    if (format.components < 3)
        color.y = 0.0f;
    return color;
}

} // namespace

// The result is requested before the input and output are attached, so a null result leaves the
// pass without either. The caller must test the answer before using it.
Effect::ResultPass Effect::declareResultPass(GraphRender& context, const GraphRender::Handle& input,
                                             LayerRenderConfig& config, const vec4& clearColor) const
{
    ResultPass out;
    out.pass = context.mRenderGraph->declareRenderPass();
    config.registerRenderPassDependencies(*out.pass);
    out.result = declareResultAttachment(context, input, *out.pass, config, clearColor, false);
    if (!out.result)
        return out;
    if (input)
        out.pass->addInput(input);
    out.pass->addOutput(out.result);
    return out;
}

// Settles in order whether there is anything to draw, whether the pass may be sparse, and how the
// target starts. It also changes the configuration: generateGeometry may be set and sparse is
// assigned on the way, so callers should rely on those only after the call.
GraphRender::Handle Effect::declareResultAttachment(GraphRender& context, const GraphRender::Handle& input,
                                                    RenderPass& pass, LayerRenderConfig& config, vec4 clearColor,
                                                    bool copyInput) const
{
    const LayerProject* project = getProject();
    if (project && project->linkedMeshes.meshes.empty())
        config.generateGeometry = true;
    const bool dense = (context.mConfig.flags & GraphRender::kFlagNoSparse) != 0;
    const bool sparseSwitch = LayerProject::perf[GraphRender::kPerfSparse] != 0;
    if (sparseSwitch && !dense && config.coverage.isEmpty())
        return GraphRender::Handle();
    const bool candidate = sparseSwitch && !dense && config.coverage.partial;
    // Both sides must divide by 16, the grid size of the mask coverage: 1024 gives blocks of 64
    // pixels, while 1000 would give 62.5.
    bool sparseUse = candidate && shouldUseSparseCompute(config.tile.tile) && config.tile.width % 16 == 0 &&
                     config.tile.height % 16 == 0;
    config.sparse = sparseUse;

    const uint64_t key = getKey(config.channel, config.tile.tile);
    GraphRender::Handle result = declareAttachment(context, config);
    bool needsClear = (config.projectorMode & GraphRender::kPositionalModes) != 0 || dense;
    // A sparse pass handles only part of the tile, so the rest must already hold what lies below,
    // and a copy is forced. A target under 16 pixels on either side has less than one pixel per
    // block and goes back to a full pass.
    if (result->width() >= 16 && result->height() >= 16) {
        if (sparseUse)
            copyInput = true;
    } else {
        sparseUse = false;
        config.sparse = false;
    }
    // A copy takes precedence over a clear: with an input, the function returns here even if
    // needsClear is set. A sparse pass without input has nothing to copy, so its uncovered parts
    // must be cleared.
    if (copyInput) {
        if (input) {
            GraphRender::Handle copy = context.setupCopyAttachment(config.tile, input, config.channel);
            pass.addInput(copy);
            return effectResultAlias(context, copy, key);
        }
        if (sparseUse)
            needsClear = true;
    }
    if (!needsClear)
        return result;
    // A 2 x 2 target has 4 pixels and keeps the given colour whole; a 4 x 4 target has 16 and gets
    // its alpha zeroed, unless the dense flag is set.
    const uint32_t pixels = result->width() * result->height();
    if (pixels >= 5 && !dense)
        clearColor = effectTransparentClear(clearColor, config.formatStage.outputFormat);
    GraphRender::Handle cleared = context.setupClearAttachment(result, clearColor);
    // Taking the cleared attachment as input makes the pass depend on the clear, so the clear runs
    // before anything is drawn.
    pass.addInput(cleared);
    return effectResultAlias(context, cleared, key);
}

SparseData_t<16, 16> Effect::getEffectiveMaskCoverage(const GraphRender* context, const UDIMTile& tile) const
{
    // Full coverage is the fallback that leaves no part of the tile out.
    SparseData_t<16, 16> full;
    full.setFull();
    if (context && (context->mConfig.flags & GraphRender::kFlagThumbnail) != 0)
        return full;
    if (!mOwner)
        return full;
    return mOwner->getEffectiveMaskCoverage(tile, mOwner, nullptr);
}

bool Effect::shouldUseSparseCompute(const UDIMTile& tile) const
{
    return mOwner && mOwner->shouldUseSparseCompute(tile);
}

vec4 Effect::getDefaultClearColor(uint32_t channel)
{
    if (channel == 10 || channel == 12)
        return vec4(0.5f, 0.5f, 0.5f, 1.0f);
    return LayerProject::getDefaultChannelColor(int32_t(channel), true);
}

// The pointer comparison catches an effect that is itself its layer's mask; otherwise the layer
// answers for its own place in the tree.
bool Effect::isMaskDescendant() const
{
    if (!mOwner)
        return false;
    return mOwner->maskEffect.get() == this || mOwner->isMaskDescendant();
}

void Effect::configureInputs(LayerRenderConfig& config) const
{
    constexpr uint32_t kNormalMap = 2;
    constexpr uint32_t kModesReadingNormals = 2 | 16 | 128; // Tri-Planar and the two planar kinds
    LayerProject* project = getOwner() ? getProject() : nullptr;
    // The modes are bits, and 2, 16 and 128 combine to 146: mode 16 overlaps it and adds the
    // normal map, while mode 4 does not.
    if (project && (config.projectorMode & kModesReadingNormals) != 0)
        config.inputMapStage.add(kNormalMap, project->getInputMap(kNormalMap, true), config.tile.tile);
}

void Effect::perfStart(const char* label) const
{
    // A null label becomes an empty text, since appending a null pointer to a string is undefined.
    // Each call needs a matching perfCollect, or later groups end up nested inside this one.
    LayerProject::sProfiler.pushGroup((getLayerBaseName() + (label ? label : "")).c_str());
}

void Effect::perfCollect() const { LayerProject::sProfiler.popGroup(false); }

} // namespace qorv
