// The layer tree walked into the frame's render graph: which layers take part on which
// channel and tile, their blend stages, their effects' passes, and the composites of
// groups over what lies below them.
#include "texproject/compositor/GraphCompositor.h"

#include "core/Slice.h"
#include "geometry/SparseMesh.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Texture.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

namespace {

// The sync point's attachments of this frame into the project's sync-map slots, tile by
// tile. A handle of another graph or an earlier frame is not this frame's writer: only
// one the graph holds now counts.
void bindSyncAttachments(LayerProject& project, const GraphSyncMapSource& source, const RenderGraph* graph)
{
    if (!graph)
        return;
    const auto& declared = graph->getAttachments();
    for (uint32_t id = 0; id < LayerProject::kInputMapCount; ++id) {
        InputMap& slot = project.syncMaps[id];
        for (const PaintingTile& tile : project.getPaintingTiles()) {
            GraphRender::Handle writer = source.getSyncAttachment(id, tile.tile);
            const uint32_t index = writer ? writer->getID().index : 0;
            if (writer && writer->getGraph() == graph && index < declared.size() &&
                declared[index].get() == writer.get())
                slot.syncAttachments[tile.tile] = writer;
        }
    }
}

constexpr uint32_t kLayerChannelNormal = 1;
constexpr uint32_t kLayerChannelAnisotropy = 16;
// The performance switch of the layers' mask cache (on by default).
constexpr int kPerfMaskCache = 17;
// Config flag of a rebuild that keeps no cached result.
constexpr uint32_t kFlagRebuild = 0x200;
// Config flag of a stack without input maps or the root's base.
constexpr uint32_t kFlagNoInputMaps = 0x40;

const PaintingTile* findTileIn(const std::vector<PaintingTile>& tiles, const UDIMTile& udim)
{
    for (const PaintingTile& tile : tiles)
        if (tile.tile == udim)
            return &tile;
    return nullptr;
}

const GraphCompositeEffect* graphEffectOf(const Layer& layer)
{
    return dynamic_cast<const GraphCompositeEffect*>(layer.effect.get());
}

// A work item of one relevant (channel, tile) of a layer.
struct LayerTileWork {
    LayerTileWork(uint32_t channel, const PaintingTile& tile) : effect(channel, tile) {}
    GraphEffectWork effect;
    bool direct = false;
    bool group = false;
};

// What the direction channels (Normal, Anisotropic Direction) hold where no layer lays
// anything: the flat direction, with no coverage. False for the other channels, which
// start from nothing.
bool flatDirectionOf(uint32_t channel, vec4& color)
{
    if (channel == kLayerChannelNormal)
        color = vec4(0.5f, 0.5f, 1.0f, 0.0f);
    else if (channel == kLayerChannelAnisotropy)
        color = vec4(0.5f, 1.0f, 0.5f, 0.0f);
    else
        return false;
    return true;
}

} // namespace

uint64_t GraphCompositor::layerResultKey(const Layer& layer, uint32_t channel, const UDIMTile& tile)
{
    uint64_t h = kRenderGraphNoKey;
    for (uint64_t v : {layer.uid, uint64_t(channel), uint64_t(tile.toUDIMIndex()), uint64_t(0x4C524553)}) // 'LRES'
        h = (h * 0x100000001b3ull) ^ v;
    return h;
}

uint64_t GraphCompositor::layerResultVersion(const GraphRender& context, const GraphRender::Handle& below,
                                             const Layer& layer, uint32_t channel, const PaintingTile& tile,
                                             bool ignoreMasks) const
{
    if (!mUseResultCache)
        return 0;
    uint64_t belowVersion = kRenderGraphNoKey;
    if (below) {
        const auto found = mResultVersions.find(below.get());
        if (found == mResultVersions.end())
            return 0;
        belowVersion = found->second;
    }
    Layer::HashOptions options;
    options.channel = channel;
    options.tile = tile.tile;
    options.withMasks = !ignoreMasks;
    options.ignoreVisibility = (context.mConfig.flags & 0x8) != 0;
    const ChannelFormat format = context.requestFormat(channel);
    uint64_t h = kRenderGraphNoKey;
    for (uint64_t v : {belowVersion, layer.getHash(options), uint64_t(ignoreMasks), uint64_t(tile.width),
                       uint64_t(tile.height), format.getHash(kRenderGraphNoKey), uint64_t(context.mSizeMode)})
        h = (h * 0x100000001b3ull) ^ v;
    // 0 means "unknown".
    return h ? h : 1;
}

GraphRender::Handle GraphCompositor::findCachedResult(uint64_t key, uint64_t version) const
{
    if (!version || !mGraph->hasCachedAttachment(key, version))
        return GraphRender::Handle();
    GraphRender::Handle cached = mGraph->getCachedAttachment(key, version);
    if (cached)
        mResultVersions[cached.get()] = version;
    return cached;
}

void GraphCompositor::storeResult(const GraphRender::Handle& result, uint64_t key, uint64_t version, bool keep) const
{
    if (!version || !result || mResultVersions.count(result.get()))
        return;
    // Results not kept still carry their version: the kept ones above derive from it.
    if (keep)
        result->cache(key, version);
    mResultVersions[result.get()] = version;
}

GraphRender::Handle compositeGraphEffectWork(GraphRender& context, const GraphEffectWork& work, const vec4& color,
                                             const rux::Texture* texture, uint64_t id)
{
    const ChannelFormat format = context.requestFormat(work.channel);
    LayerRenderConfig config(work.channel, format, work.tile, id);
    config.blendStage = work.stage;
    GraphRender::Handle target = context.requestAttachment(work.tile, format);
    if (texture)
        return context.setupCompositeTexture(target, texture, config);
    return context.setupCompositeColor(target, color, config);
}

void GraphCompositor::setupEffect(GraphRender& context, const Layer& layer, const GraphCompositeEffect& effect,
                                  std::vector<GraphEffectWork>& work) const
{
    // The maps of the sync point that feeds the layer stand in for the project's input
    // maps while its effect records its passes (input-map stages take their textures
    // then); no other layer sees them.
    LayerProject* project = getProject();
    if (project) {
        project->bindSyncMapsForLayer(&layer);
        // Passes reading a map the frame writes follow the pass writing it: the slots
        // take the attachments the frame writes the maps through.
        const auto* source = dynamic_cast<const GraphSyncMapSource*>(project->getSyncPointForLayer(&layer));
        if (source)
            bindSyncAttachments(*project, *source, context.mRenderGraph.get());
    }
    effect.setupTilesAndChannels(context, work);
    if (project)
        project->unbindAllSyncMaps();
}

void GraphCompositor::setupLayers(GraphRender& context, ChannelAttachments& attachments,
                                  const std::vector<PaintingTile>& tiles, Layer* root, ChannelBitmask channels) const
{
    // The root's content is the base every channel starts from.
    if (const GraphCompositeEffect* base = root ? graphEffectOf(*root) : nullptr) {
        std::vector<GraphEffectWork> work;
        for (int32_t c = 1; c < kChannelCount; ++c)
            if (channels.has(c))
                for (const PaintingTile& tile : tiles) {
                    work.emplace_back(uint32_t(c), tile);
                }
        base->setupTilesAndChannels(context, work);
        for (const GraphEffectWork& item : work)
            if (item.result)
                attachments[item.channel][item.tile.tile] = item.result;
    }
    // Config flag 0x40: a stack of the layers alone, without the root's base and without
    // the project's input maps.
    const bool inputMaps = !(context.mConfig.flags & kFlagNoInputMaps);
    for (int32_t c = 1; c < kChannelCount; ++c)
        if (channels.has(c))
            for (const PaintingTile& tile : tiles) {
                GraphRender::Handle& start = attachments[c][tile.tile];
                start = inputMaps ? setupInput(context, tile, start, uint32_t(c)) : GraphRender::Handle();
            }
    // The sparse-mesh requests a layer's mesh passes queued are run after each layer, so
    // the queue never outgrows one layer's requests.
    if (root)
        for (size_t i = 0; i < root->colorChildren.size(); ++i) {
            attachments = setupLayer(context, attachments, *root->colorChildren[i], channels,
                                     (context.mConfig.flags & 0x1) != 0,
                                     keepsLayerResult(i, root->colorChildren.size()));
            SparseMesh::runQueue();
        }
    for (int32_t c = 1; c < kChannelCount; ++c)
        for (auto& entry : attachments[c]) {
            const PaintingTile* tile = channels.has(c) ? findTileIn(tiles, entry.first) : nullptr;
            if (inputMaps && tile)
                entry.second = setupInputPost(context, *tile, entry.second, uint32_t(c));
            // A direction channel no visible layer reaches is flat, not what it held before.
            vec4 flat;
            if (!entry.second && tile && flatDirectionOf(uint32_t(c), flat))
                entry.second = context.setupClearAttachment(
                    context.requestAttachment(*tile, context.requestFormat(uint32_t(c))), flat);
            if (entry.second)
                entry.second->setOutput(true);
        }
}

std::map<UDIMTile, GraphRender::Handle> GraphCompositor::setupMask(GraphRender& context,
                                                                   const std::vector<UDIMTile>& tiles,
                                                                   const Layer& layer) const
{
    std::map<UDIMTile, GraphRender::Handle> masks;
    if (context.mConfig.maskOverrideLayer == &layer) {
        // The override stands for the whole mask stack, also of a layer without one.
        const ChannelFormat maskFormat = context.requestFormat(0);
        const rux::Texture* texture = context.mConfig.maskOverrideTexture;
        const float v = context.mConfig.maskOverrideValue;
        for (const UDIMTile& udim : tiles) {
            const PaintingTile* tile = findTile(udim);
            if (!tile)
                continue;
            if (texture)
                masks[udim] = context.setupCopyTexture(*tile, texture, ChannelFormat(texture->getDesc()), maskFormat,
                                                       0.0f, 0.0f);
            else
                masks[udim] = context.setupClearAttachment(context.requestAttachment(*tile, maskFormat),
                                                           vec4(v, v, v, 1.0f));
        }
        return masks;
    }
    const uint32_t flags = context.mConfig.flags;
    const bool maskCacheOn = LayerProject::perf[kPerfMaskCache] != 0;
    const bool hasMask = layer.maskEffect || !layer.maskChildren.empty();
    // Coverage upkeep: a layer without a mask, or one inside a mask (whose masks are
    // made anew each frame), never lets a block be skipped by a stale measurement.
    if (!(flags & (GraphRender::kFlagNoSparse | GraphRender::kFlagThumbnail | GraphRender::kFlagLive)) &&
        (!hasMask || layer.isMaskDescendant())) {
        if (const LayerProject* project = getProject())
            for (const PaintingTile& tile : project->getPaintingTiles())
                layer.initMaskCoverage(tile.tile);
    } else if ((flags & kFlagRebuild) || !maskCacheOn) {
        layer.maskCache.clear();
    }
    if (!hasMask)
        return masks;
    // Masks are taken from earlier frames only in plain composites: not while sparse
    // paths are off, nor for single-item renders, nor in a rebuild, nor inside a mask;
    // a live composite takes them but keeps none of its own.
    const bool lookup = maskCacheOn && !(flags & (GraphRender::kFlagNoSparse | GraphRender::kFlagThumbnail | kFlagRebuild)) &&
                        !layer.isMaskDescendant();
    const bool store = lookup && !(flags & GraphRender::kFlagLive);
    // A mask of an earlier frame made of the same mask parts is taken as it is: a
    // change of the layer's opacity or content runs no mask pass.
    std::map<UDIMTile, uint64_t> versions;
    ChannelAttachments running;
    const size_t measuredBefore = mMasksToMeasure.size();
    for (const UDIMTile& udim : tiles) {
        const PaintingTile* tile = findTile(udim);
        const uint64_t version = tile && lookup ? layerMaskVersion(context, layer, *tile) : 0;
        const uint64_t key = layerMaskKey(layer, udim);
        // A large mask is kept by the layer itself (the sparse-mask pass), in the bytes
        // the frame that made it composited with.
        const auto kept = version ? layer.maskCache.find(udim) : layer.maskCache.end();
        if (kept != layer.maskCache.end() && kept->second.sourceHashA == version && kept->second.sourceHashB == key)
            if (GraphRender::Handle served = context.setupCachedMask(*tile, kept->second)) {
                masks[udim] = served;
                continue;
            }
        if (GraphRender::Handle cached = findCachedResult(key, version)) {
            masks[udim] = cached;
            // A cache emptied or reset since is measured again.
            const auto entry = layer.maskCache.find(udim);
            if (entry == layer.maskCache.end() || entry->second.coverage.key == LayerCacheMask::kUnmeasuredKey)
                mMasksToMeasure.push_back({&layer, udim, cached});
            continue;
        }
        versions[udim] = store ? version : 0;
        running[0][udim] = GraphRender::Handle();
        // A mask made anew may differ from what the cache measured: until it is
        // measured again nothing of it may be skipped.
        layer.initMaskCoverage(udim);
    }
    if (running[0].empty())
        return masks;
    // A seamless mask base reads across the tiles' seams: once one tile is made anew,
    // every tile is, in this one frame, and none is taken from or kept in the cache.
    if (layer.maskEffect && layer.maskEffect->isSeamless()) {
        mMasksToMeasure.resize(measuredBefore);
        masks.clear();
        for (const UDIMTile& udim : tiles) {
            running[0][udim] = GraphRender::Handle();
            versions[udim] = 0;
            layer.initMaskCoverage(udim);
        }
    }
    // The mask base, composited without a backing.
    if (const auto* base = dynamic_cast<const GraphCompositeEffect*>(layer.maskEffect.get())) {
        std::vector<GraphEffectWork> work;
        for (const auto& entry : running[0])
            if (const PaintingTile* tile = findTile(entry.first))
                work.emplace_back(0u, *tile);
        setupEffect(context, layer, *base, work);
        for (const GraphEffectWork& item : work)
            running[0][item.tile.tile] = item.result;
    }
    ChannelBitmask maskChannel;
    maskChannel.set(0);
    for (const SmartReference<Layer>& child : layer.maskChildren)
        running = setupLayer(context, running, *child, maskChannel);
    for (auto& [udim, attachment] : running[0])
        if (attachment) {
            // Large masks are restricted to the UV islands (where the tile's G-buffer
            // has seam data), so their coverage leaves out what no island reaches.
            const PaintingTile* tile = findTile(udim);
            const bool restricted = tile && attachment->width() == tile->width &&
                                    attachment->height() == tile->height &&
                                    (tile->width >= kMaskUVAreaMinSide || tile->height >= kMaskUVAreaMinSide);
            if (restricted)
                attachment = context.maskAttachmentToUVArea(attachment, vec4(0.0f, 1.0f, 0.0f, 0.0f), udim);
            const uint64_t version = versions[udim];
            // A restricted mask is kept compactly by the layer (which measures it as it
            // keeps it); the frame composites with the pass's output, as later frames
            // will with the kept copy.
            if (restricted && version &&
                context.setupSparseMask(attachment, *tile, layer, version, layerMaskKey(layer, udim))) {
                masks[udim] = attachment;
                continue;
            }
            masks[udim] = attachment;
            // Kept under the mask's own key even when it is also a mask child's result.
            if (version) {
                attachment->cache(layerMaskKey(layer, udim), version);
                mResultVersions.emplace(attachment.get(), version);
                mMasksToMeasure.push_back({&layer, udim, attachment});
            }
        }
    return masks;
}

uint64_t GraphCompositor::layerMaskKey(const Layer& layer, const UDIMTile& tile)
{
    uint64_t h = kRenderGraphNoKey;
    for (uint64_t v : {layer.uid, uint64_t(tile.toUDIMIndex()), uint64_t(0x4D41534B)}) // 'MASK'
        h = (h * 0x100000001b3ull) ^ v;
    return h;
}

uint64_t GraphCompositor::layerMaskVersion(const GraphRender& context, const Layer& layer,
                                           const PaintingTile& tile) const
{
    if (!mUseResultCache)
        return 0;
    Layer::HashOptions options;
    options.channel = 0;
    options.tile = tile.tile;
    options.ignoreVisibility = (context.mConfig.flags & 0x8) != 0;
    uint64_t h = kRenderGraphNoKey;
    auto mixMaskVersion = [&h](uint64_t v) { h = (h * 0x100000001b3ull) ^ v; };
    // The mask base and the mask stack alone: the layer's own settings weigh the mask
    // in its composite, not the mask itself.
    mixMaskVersion(layer.maskEffect ? layer.maskEffect->getHash(0, tile.tile) : 0);
    for (const SmartReference<Layer>& child : layer.maskChildren)
        mixMaskVersion(child->getHash(options));
    for (uint64_t v : {uint64_t(layer.maskChildren.size()), uint64_t(tile.width), uint64_t(tile.height),
                       context.requestFormat(0).getHash(kRenderGraphNoKey), uint64_t(context.mSizeMode)})
        mixMaskVersion(v);
    return h ? h : 1;
}

SmartReference<TextureResource> GraphCompositor::carveGradientTexture(const std::vector<vec4>& table) const
{
    if (table.empty())
        return SmartReference<TextureResource>();
    std::vector<uint16_t> texels(table.size());
    uint64_t h = kRenderGraphNoKey;
    for (size_t i = 0; i < table.size(); ++i) {
        texels[i] = uint16_t(std::clamp(table[i].x, 0.0f, 1.0f) * 65535.0f + 0.5f);
        h = (h * 0x100000001b3ull) ^ texels[i];
    }
    const auto found = mCarveGradients.find(h);
    if (found != mCarveGradients.end())
        return found->second;
    rux::TextureDesc desc;
    desc.width = uint32_t(texels.size());
    desc.height = 1;
    desc.format = rux::PIXEL_FORMAT_R16;
    rux::TextureData data;
    data.mips[0] = texels.data();
    data.rowPitch[0] = uint32_t(texels.size() * 2);
    data.slicePitch[0] = data.rowPitch[0];
    SmartReference<TextureResource> texture =
        TextureResource::createFromData(desc, Slice<const rux::TextureData>(&data, 1), 0, 1001);
    // Every drag of a band border makes a new ramp: old ones are let go in bulk (a frame
    // still holds the ones it bound).
    constexpr size_t kKeptRamps = 32;
    if (mCarveGradients.size() >= kKeptRamps)
        mCarveGradients.clear();
    if (texture)
        mCarveGradients[h] = texture;
    return texture;
}

GraphCompositor::ChannelAttachments GraphCompositor::setupLayer(GraphRender& context, const ChannelAttachments& below,
                                                                const Layer& layer, ChannelBitmask channels,
                                                                bool ignoreMasks, bool keepResult,
                                                                const std::map<UDIMTile, GraphRender::Handle>* carveMasks) const
{
    Compositor::Config& config = context.mConfig;
    if (&layer == config.skipLayer || config.stopReached) {
        config.stopReached = true;
        return below;
    }
    // The stop layer composites without its own masks, and nothing after it does.
    struct StopAfter {
        Compositor::Config& config;
        bool here;
        ~StopAfter()
        {
            if (here)
                config.stopReached = true;
        }
    } stopAfter{config, &layer == config.stopLayer};
    ChannelAttachments result = below;
    const uint32_t relevance = (config.flags & 0x8) ? 0 : Layer::kRelevanceVisibility;

    // The layer's own masks, set up before its blend stages on the tiles it touches. A
    // carve group's mask weighs its children by their bands instead of the group.
    std::map<UDIMTile, GraphRender::Handle> masks;
    std::map<UDIMTile, GraphRender::Handle> childCarveMasks;
    const bool carveGroup = layer.isCarveGroup();
    if (!stopAfter.here &&
        ((carveGroup && !layer.colorChildren.empty()) || (!carveGroup && !ignoreMasks && !layer.isDisabled()))) {
        std::vector<UDIMTile> maskTiles;
        for (int32_t c = 0; c < kChannelCount; ++c)
            if (channels.has(c))
                for (const auto& entry : below[c])
                    if (layer.relevant(uint32_t(c), entry.first, relevance) &&
                        std::find(maskTiles.begin(), maskTiles.end(), entry.first) == maskTiles.end())
                        maskTiles.push_back(entry.first);
        std::sort(maskTiles.begin(), maskTiles.end());
        if (carveGroup)
            childCarveMasks = setupMask(context, maskTiles, layer);
        else
            masks = setupMask(context, maskTiles, layer);
    }
    // This layer's band of its parent carve group's mask (the group's mask layers have
    // none).
    const Layer* parent = layer.getParent();
    float carveRange[3] = {0.0f, 0.0f, 0.0f};
    SmartReference<TextureResource> carveGradient;
    bool carved = false;
    if (carveMasks && parent && parent->isCarveGroup() && !layer.isLayerMaskCarveGroup()) {
        const std::vector<vec4>* table = nullptr;
        carved = parent->maskEffect->getRange(&layer, carveRange, &table);
        if (carved && table)
            carveGradient = carveGradientTexture(*table);
    }

    std::vector<LayerTileWork> work;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        if (!channels.has(c))
            continue;
        for (const auto& [udim, attachment] : below[c]) {
            const PaintingTile* tile = findTile(udim);
            if (!tile || !layer.relevant(uint32_t(c), udim, relevance))
                continue;
            LayerTileWork item(uint32_t(c), *tile);
            item.effect.below = attachment;
            LayerBlendStage& stage = item.effect.stage;
            stage.opacity = layer.opacity[c] * layer.opacityMultiplier;
            // Isolated: its parent is a group, or the render isolates it.
            const bool isolated = (parent && parent->isGroup()) || &layer == config.isolateLayer;
            stage.maskStack = isolated ? 0 : 1;
            stage.setBacking(attachment, layer.blend[c]);
            vec4 flat;
            if (!attachment && flatDirectionOf(uint32_t(c), flat)) {
                stage.setBackingColor(flat);
                // Over the flat direction a covering layer lays by its coverage: content
                // that covers nothing (an unpainted paint layer) leaves it flat, where a
                // fade would lay the content's colour everywhere.
                if (layer.blend[c] == kBlendStandard || layer.blend[c] == kBlendNormal)
                    stage.setBlendMode(layer.blend[c]);
            }
            // Adjustments recolour what lies below: Standard and Normal replace it by
            // their weight.
            if (layer.isAdjustmentLayer() && (layer.blend[c] == kBlendStandard || layer.blend[c] == kBlendNormal))
                stage.setBlendMode(kBlendFadeReplace);
            const auto mask = masks.find(udim);
            if (mask != masks.end())
                stage.setMask(mask->second);
            if (carved) {
                const auto carveMask = carveMasks->find(udim);
                if (carveMask != carveMasks->end() && carveMask->second) {
                    stage.setCarveMask(carveMask->second);
                    std::copy(carveRange, carveRange + 3, stage.carveRange);
                    stage.carveGradient = carveGradient;
                    stage.carve = 1;
                }
            }
            item.direct = mask == masks.end() && layer.isGroup() && layer.blend[c] == kBlendPassThru &&
                          layer.opacity[c] == 1.0f && !(parent && parent->isCarveGroup());
            item.group = layer.hasVisibleChildren(uint32_t(c), udim);
            work.push_back(item);
        }
    }

    // The override layer shows the override texture or colour instead of its content.
    // With nothing below it composites as its content would: faded in from the stage's
    // backing colour. A cleared texture in its place is not the same: its mode blends
    // over black, and a two-component channel (value, alpha) reads it back opaque.
    if (&layer == config.overrideLayer) {
        for (LayerTileWork& item : work) {
            GraphEffectWork override = item.effect;
            if (config.overrideNoBacking && layer.blend[override.channel] == kBlendStandard && override.below)
                override.stage.setBacking(GraphRender::Handle(), kBlendStandard);
            result[override.channel][override.tile.tile] =
                compositeGraphEffectWork(context, override, config.overrideColor, config.overrideTexture, layer.uid);
        }
        return result;
    }

    // Leaf work: the content effect composites itself over its backing, unless an
    // earlier frame's result of the same content is still cached.
    std::vector<GraphEffectWork> leaves;
    std::vector<uint64_t> leafVersions;
    for (const LayerTileWork& item : work) {
        if (item.group)
            continue;
        // A carved child's hash does not follow its group's mask: nothing of it is kept.
        const uint64_t version = item.effect.stage.hasCarveMask()
                                     ? 0
                                     : layerResultVersion(context, item.effect.below, layer, item.effect.channel,
                                                          item.effect.tile, ignoreMasks);
        const uint64_t key = layerResultKey(layer, item.effect.channel, item.effect.tile.tile);
        if (GraphRender::Handle cached = findCachedResult(key, version)) {
            result[item.effect.channel][item.effect.tile.tile] = cached;
            continue;
        }
        leaves.push_back(item.effect);
        leafVersions.push_back(version);
    }
    if (!leaves.empty())
        if (const GraphCompositeEffect* effect = graphEffectOf(layer)) {
            setupEffect(context, layer, *effect, leaves);
            for (size_t i = 0; i < leaves.size(); ++i) {
                const GraphEffectWork& leaf = leaves[i];
                if (!leaf.result)
                    continue;
                result[leaf.channel][leaf.tile.tile] = leaf.result;
                storeResult(leaf.result, layerResultKey(layer, leaf.channel, leaf.tile.tile), leafVersions[i],
                            keepResult);
            }
        }

    // Group work: the children composite onto the group's own result, which is then
    // blended over what lies below.
    for (const LayerTileWork& item : work) {
        if (!item.group)
            continue;
        const uint32_t c = item.effect.channel;
        const UDIMTile& udim = item.effect.tile.tile;
        const GraphRender::Handle& underneath = item.effect.below;
        const uint64_t version = item.effect.stage.hasCarveMask()
                                     ? 0
                                     : layerResultVersion(context, underneath, layer, c, item.effect.tile, ignoreMasks);
        const uint64_t key = layerResultKey(layer, c, udim);
        if (GraphRender::Handle cached = findCachedResult(key, version)) {
            result[c][udim] = cached;
            continue;
        }
        ChannelAttachments running;
        GraphRender::Handle start;
        if (layer.blend[c] == kBlendPassThru && underneath)
            start = item.direct ? underneath : context.setupCopyAttachment(item.effect.tile, underneath, c);
        if (const GraphCompositeEffect* content = graphEffectOf(layer)) {
            std::vector<GraphEffectWork> neutral{GraphEffectWork(c, item.effect.tile)};
            setupEffect(context, layer, *content, neutral);
            if (neutral[0].result)
                start = neutral[0].result;
        }
        running[c][udim] = start;
        ChannelBitmask only;
        only.set(int32_t(c));
        for (size_t i = 0; i < layer.colorChildren.size(); ++i) {
            running = setupLayer(context, running, *layer.colorChildren[i], only, false,
                                 keepsLayerResult(i, layer.colorChildren.size()),
                                 carveGroup ? &childCarveMasks : nullptr);
            SparseMesh::runQueue();
        }
        const GraphRender::Handle& finished = running[c][udim];
        if (!finished) {
            result[c][udim] = underneath;
        } else if (item.direct ||
                   (!underneath && !item.effect.stage.hasMask() && item.effect.stage.opacity == 1.0f)) {
            // With nothing below, a group at full weight fades in from transparent to
            // exactly its own result; at less it still needs its composite.
            result[c][udim] = finished;
        } else {
            LayerRenderConfig composite(c, ChannelFormat(finished->getDesc()), item.effect.tile, layer.uid);
            composite.blendStage = item.effect.stage;
            if (composite.blendStage.blendMode == kBlendPassThru)
                composite.blendStage.setBlendMode(kBlendFadeReplace);
            GraphRender::Handle output = context.requestAttachment(item.effect.tile, context.requestFormat(c));
            context.setupCompositeAttachmentPass(output, finished, composite, nullptr);
            result[c][udim] = output;
        }
        if (result[c][udim] != underneath)
            storeResult(result[c][udim], key, version, keepResult);
    }
    return result;
}

} // namespace qorv
