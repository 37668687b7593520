// Single-item renders of the graph compositor: one layer tree, one effect, one layer
// over a backing, one mask, each into a result texture set the caller keeps.
#include "texproject/compositor/GraphCompositor.h"

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Render.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

namespace qorv {

// Renders one item by letting a setup callback record passes into a render graph, running the
// graph and copying the chosen channel into the caller's result set. The public entry points
// differ mainly in that callback, which fills a map of tile to attachment. The compositor's tile
// list and cache switch are swapped while the callback runs and put back before the graph
// executes. Attachments hold the finished picture only after execution, so the copy comes last.
bool GraphCompositor::renderItem(const std::vector<PaintingTile>& tiles, SmartReference<TextureResourceSet>& result,
                                 uint32_t channel, const Config& config,
                                 const std::function<void(GraphRender&, ChannelAttachments&)>& setup)
{
    LayerProject* project = getProject();
    if (!project || channel >= uint32_t(kChannelCount) || !rux::Render::getInitialized())
        return false;
    // Without flag 0x100 the item gets a graph of its own, which leaves the compositor's shared
    // graph and its attachments untouched.
    SmartReference<RenderGraph> graph = (config.flags & 0x100) ? mGraph : SmartReference<RenderGraph>(new RenderGraph);
    graph->newFrame();
    GraphRender context(project, graph, config);
    // The frame's tiles and no result cache: a single item's versions are not a frame's.
    const std::vector<PaintingTile> savedTiles = mTilesNeeded;
    const bool savedCache = mUseResultCache;
    mTilesNeeded = tiles;
    // While this is false, layer and mask versions come out as 0, which findCachedResult and
    // storeResult take as unknown: nothing is looked up or kept.
    mUseResultCache = false;
    // The map is keyed by raw attachment pointers, so entries from an earlier graph could match a
    // new attachment at the same address. Unlike the two members above, it is not restored.
    mResultVersions.clear();
    ChannelAttachments outputs;
    setup(context, outputs);
    mTilesNeeded = savedTiles;
    mUseResultCache = savedCache;

    bool any = false;
    for (auto& entry : outputs[channel])
        if (entry.second) {
            entry.second->setOutput(true);
            any = true;
        }
    // With no attachment to show, the graph is not run, yet the call goes on: the copy then makes
    // a set from an empty list and true is returned.
    if (any && buildAndExecuteGraph(context) != RenderGraph::kSuccess)
        return false;
    if (!config.skipOutputCopy)
        copyOutputsToResultSet(context, outputs[channel], result, channel);
    return true;
}

// Builds a new set from the attachments that have a texture, reusing the old set's textures where
// they fit. Tiles without a source, or whose texture can't be created, drop out of the set without
// an error.
void GraphCompositor::copyOutputsToResultSet(const GraphRender& context,
                                             const std::map<UDIMTile, GraphRender::Handle>& outputs,
                                             SmartReference<TextureResourceSet>& result, uint32_t channel) const
{
    TextureResourceSet::TextureList collected;
    for (const auto& [udim, attachment] : outputs) {
        const rux::Texture* source = attachment ? attachment->getTexture() : nullptr;
        if (!source)
            continue;
        rux::TextureDesc desc = source->getDesc();
        if (context.mConfig.usePaintFormat) {
            const ChannelFormat paint = getProject()->getPaintChannelFormat(int32_t(channel));
            desc.format = paint.getPixelFormat();
            desc.sRGB = paint.srgb;
            // sRGB formats generally can't be bound for load/store access, so the flag survives
            // only for linear paint formats.
            desc.loadStore = desc.loadStore && !paint.srgb;
        }
        // Set before the comparison below, because destinations are created from this adjusted
        // description and must match it to be reused.
        desc.renderTarget = true;
        SmartReference<TextureResource> destination;
        if (result)
            if (TextureResource* existing = result->at(udim))
                if (existing->getTexture().valid(false) && existing->getTexture().getDesc() == desc)
                    destination = SmartReference<TextureResource>(existing);
        if (!destination && (context.mConfig.flags & GraphRender::kFlagThumbnail))
            destination = cachedResultTexture(desc);
        if (!destination)
            destination = TextureResource::create(desc, nullptr, 0, udim.toUDIMIndex());
        if (!destination)
            continue;
        // Needed on every path: cached textures are created with tile 0 and may have served
        // another tile since.
        destination->setTile(udim.toUDIMIndex());
        context.copyTexture(&destination->getTexture(), ChannelFormat(desc), source, ChannelFormat(source->getDesc()),
                            0.0f, 0.0f);
        collected.push_back(destination);
    }
    result = TextureResourceSet::create(collected);
}

// Looks up by description alone, so equal requests share one texture. A failed creation is not
// stored and is tried again next time.
SmartReference<TextureResource> GraphCompositor::cachedResultTexture(const rux::TextureDesc& desc) const
{
    for (const SmartReference<TextureResource>& texture : mResultTextureCache)
        if (texture->getTexture().getDesc() == desc)
            return texture;
    SmartReference<TextureResource> made = TextureResource::create(desc, nullptr, 0, 0);
    if (made)
        mResultTextureCache.push_back(made);
    return made;
}

bool GraphCompositor::render(const std::vector<PaintingTile>& tiles, SmartReference<TextureResourceSet>& result,
                             Layer& layer, uint32_t channel, const Config& config)
{
    if (tiles.empty())
        return false;
    return renderItem(tiles, result, channel, config, [&](GraphRender& context, ChannelAttachments& outputs) {
        // setupLayer visits only tiles present as keys, even with empty handles. setupLayers adds
        // keys itself from channel 1 up, so channel 0 depends on these.
        for (const PaintingTile& tile : tiles)
            outputs[channel][tile.tile] = GraphRender::Handle();
        ChannelBitmask only;
        only.set(int32_t(channel));
        setupLayers(context, outputs, tiles, &layer, only);
    });
}

bool GraphCompositor::renderEffect(const std::vector<PaintingTile>& tiles, SmartReference<TextureResourceSet>& result,
                                   const Layer&, const GraphCompositeEffect& effect, uint32_t channel,
                                   const Config& config, const LayerBlendStage& stage)
{
    // Inactive tiles get no work item and so no output. The effect is called directly, not through
    // setupEffect, so no sync-point maps are bound for it.
    return renderItem(tiles, result, channel, config, [&](GraphRender& context, ChannelAttachments& outputs) {
        std::vector<GraphEffectWork> work;
        for (const PaintingTile& tile : tiles)
            if (tile.active) {
                work.emplace_back(channel, tile);
                work.back().stage = stage;
            }
        effect.setupTilesAndChannels(context, work);
        for (const GraphEffectWork& item : work)
            outputs[channel][item.tile.tile] = item.result;
    });
}

bool GraphCompositor::renderEffect(const std::vector<PaintingTile>& tiles, SmartReference<TextureResourceSet>& result,
                                   const Layer& owner, const LayerEffect& effect, uint32_t channel,
                                   const Config& config)
{
    // An effect that can't record graph passes returns false and leaves the result as it was.
    const auto* composite = dynamic_cast<const GraphCompositeEffect*>(&effect);
    return composite && renderEffect(tiles, result, owner, *composite, channel, config, LayerBlendStage());
}

void GraphCompositor::maskTextureToUVArea(rux::Texture* texture, const UDIMTile& tile, const vec4& color) const
{
    LayerProject* project = getProject();
    if (!project || !texture || !rux::Render::getInitialized())
        return;
    // No graph is given, since the masking is applied to the texture directly instead of being
    // recorded as a pass.
    const GraphRender context(project, SmartReference<RenderGraph>(), Config());
    context.maskTextureToUVArea(texture, tile, color);
}

bool GraphCompositor::renderLayer(const std::vector<PaintingTile>& tiles, const TextureResourceSet* backing,
                                  SmartReference<TextureResourceSet>& result, Layer& layer, uint32_t channel,
                                  const Config& config)
{
    if (tiles.empty())
        return false;
    // Inactive tiles count too: three tiles with one inactive still need three backing entries. A
    // null or empty backing means nothing lies below.
    if (backing && !backing->getEntries().empty() && backing->getEntries().size() != tiles.size())
        return false;
    return renderItem(tiles, result, channel, config, [&](GraphRender& context, ChannelAttachments& outputs) {
        ChannelAttachments below;
        for (const PaintingTile& tile : tiles) {
            if (!tile.active)
                continue;
            if (!backing || backing->getEntries().empty()) {
                below[channel][tile.tile] = GraphRender::Handle();
            } else if (const TextureResource* texture = backing->at(tile.tile)) {
                // The layer composites over a copy: an effect that covers what is below
                // writes its input in place, which must not be the caller's texture.
                below[channel][tile.tile] =
                    context.setupCopyAttachment(tile, context.requestExternalAttachment(&texture->getTexture()), channel);
            }
        }
        const ChannelAttachments copies = below;
        ChannelBitmask only;
        only.set(int32_t(channel));
        outputs = setupLayer(context, below, layer, only, (config.flags & 0x1) != 0);
        // A tile the layer left as it was below has nothing new to copy out.
        for (auto& [udim, attachment] : outputs[channel]) {
            // The handles are compared, not the pixels: setupLayer passes the same handle through
            // where the layer isn't relevant. If this clears every tile, the graph doesn't run at
            // all.
            const auto copy = copies[channel].find(udim);
            if (attachment && copy != copies[channel].end() && attachment == copy->second)
                attachment = GraphRender::Handle();
        }
    });
}

bool GraphCompositor::renderMask(const std::vector<PaintingTile>& tiles, SmartReference<TextureResourceSet>& result,
                                 Layer& layer, const Config& config)
{
    if (tiles.empty())
        return false;
    return renderItem(tiles, result, 0, config, [&](GraphRender& context, ChannelAttachments& outputs) {
        std::vector<UDIMTile> udims;
        for (const PaintingTile& tile : tiles)
            udims.push_back(tile.tile);
        // Masks live in channel 0. A layer without a mask yields an empty map unless it is the
        // mask override layer, so its result is an empty set.
        for (const auto& [udim, mask] : setupMask(context, udims, layer))
            outputs[0][udim] = mask;
    });
}

} // namespace qorv
