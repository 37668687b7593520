#include "effects/PaintStrokeTransferStack.h"

#include "core/Hash.h"
#include "effects/EffectRasterized.h"
#include "geometry/ProjectVRAMDetails.h"
#include "paint/LayerPainter.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/Rect.h"
#include "texproject/Channels.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/GBuffer.h"
#include "texproject/PaintSurfaceData.h"
#include "texproject/PaintingTile.h"
#include "texproject/compositor/GraphCompositor.h"

#include <algorithm>
#include <set>
#include <utility>

namespace qorv {

namespace {

bool transferStackHasMasks(const Layer& layer) { return layer.maskEffect || !layer.maskChildren.empty(); }

// The layer's own full texture of the channel on the tile; null for a sparse or missing
// surface (the compositor draws those its own way).
const TextureResource* transferStackLayerTexture(const EffectRasterized& paint, int32_t channel, const UDIMTile& tile)
{
    const PaintSurfaceData* surface = paint.getSurfaceOrNull(uint32_t(channel), tile);
    return surface && surface->buffer && surface->buffer->getTexture().valid(false) ? surface->buffer.get() : nullptr;
}

bool transferStackSameSize(const TextureResource& a, const TextureResource& b)
{
    return a.getTexture().getDesc().width == b.getTexture().getDesc().width &&
           a.getTexture().getDesc().height == b.getTexture().getDesc().height;
}

}  // namespace

bool PaintStrokeTransferStack::mergeMatches(const LayerProject& project, const Layer& layer, uint32_t channel,
                                            const UDIMTile& tile)
{
    return !channelIsVectorField(int32_t(channel)) && resultIsStack(project, layer, channel, tile);
}

bool PaintStrokeTransferStack::resultIsStack(const LayerProject& project, const Layer& layer, uint32_t channel,
                                             const UDIMTile& tile)
{
    // A layer of a mask stack blends unisolated into the mask channel, which this stack
    // never holds.
    if (channel == 0 || layer.isMaskDescendant() || layer.isGroup() || layer.isAdjustmentLayer())
        return false;
    const Layer* parent = layer.getParent();
    if (!parent)
        return false;
    for (const Layer* group = parent; group->getParent(); group = group->getParent())
        if (!group->isGroup() || group->isCarveGroup() || transferStackHasMasks(*group) ||
            group->blend[channel] != Layer::kBlendPassThru || group->opacity[channel] != 1.0f ||
            group->getParent()->isCarveGroup())
            return false;
    if (parent->isCarveGroup())
        return false;
    const auto* compositor =
        dynamic_cast<const GraphCompositor*>(const_cast<LayerProject&>(project).getLiveCompositor());
    return compositor && !compositor->detailsOverLayers(channel, tile);
}

const Layer* PaintStrokeTransferStack::layerAbove(const Layer& layer, bool& inStack)
{
    inStack = true;
    for (const Layer* at = &layer; const Layer* parent = at->getParent(); at = parent) {
        const auto holds = [at](const SmartReference<Layer>& sibling) { return sibling.get() == at; };
        const bool maskChild = at->isMaskChild();
        const auto& siblings = maskChild ? parent->maskChildren : parent->colorChildren;
        const auto found = std::find_if(siblings.begin(), siblings.end(), holds);
        if (found == siblings.end()) {
            inStack = false;
            return nullptr;
        }
        if (found + 1 != siblings.end())
            return (found + 1)->get();
        if (maskChild)
            return nullptr;
    }
    return nullptr;
}

const Layer* PaintStrokeTransferStack::maskStackOwner(const Layer& layer, const LayerEffect* effect)
{
    if (effect && layer.maskEffect.get() == effect)
        return &layer;
    // (A tree deeper than any real one is taken as looping back on itself.)
    constexpr uint32_t kMaxAncestors = 1000;
    uint32_t steps = 0;
    for (const Layer* at = &layer; at && at->getParent() && steps <= kMaxAncestors; at = at->getParent(), ++steps)
        if (at->isMaskChild())
            return at->getParent();
    return nullptr;
}

SmartReference<TextureResourceSet> PaintStrokeTransferStack::compositeFrom(LayerProject& project, const Layer* skipFrom,
                                                                          int32_t channel,
                                                                          const std::vector<PaintingTile>& tiles,
                                                                          const Layer* painted,
                                                                          const LayerEffect* paintedEffect)
{
    auto* compositor = dynamic_cast<GraphCompositor*>(project.getLiveCompositor());
    // A layer of a mask stack paints the mask channel, which the tree's composite does not
    // hold: its stack is the mask it lies in, up to it. A layer's own mask base is the
    // bottom of its mask: the children composite after it.
    const Layer* owner = channel == 0 && painted ? maskStackOwner(*painted, paintedEffect) : nullptr;
    if (owner && owner == painted)
        skipFrom = painted->maskChildren.empty() ? nullptr : painted->maskChildren.front().get();
    SmartReference<TextureResourceSet> stack;
    Compositor::Config config;
    // No sparse paths, and nothing of this one-off stack kept in the compositor's cache.
    config.flags = 0x2 | 0x200;
    // In the working format, as the compositor holds the values: in a perceptual
    // channel's paint format they would be read back through its sRGB view, decoded once
    // too often.
    config.usePaintFormat = 0;
    config.skipLayer = skipFrom;
    rux::Output* output = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    const bool rendered =
        compositor && !tiles.empty() &&
        (owner ? compositor->renderMask(tiles, stack, const_cast<Layer&>(*owner), config)
               : compositor->render(tiles, stack, *project.getRootLayer(), uint32_t(channel), config));
    rux::Render::setOutput(output);
    rux::Render::setViewRect(view);
    return rendered && stack && !stack->getEntries().empty() ? stack : SmartReference<TextureResourceSet>();
}

void PaintStrokeTransferStack::pad(LayerProject& project, TextureResource& texture, const UDIMTile& tile)
{
    LayerUtil::padTextureBeyondUVIslands(&texture, &project, tile);
}

TextureResource* PaintStrokeTransferStack::targetChannelBuffer(const EffectRasterized* strokeTarget,
                                                               const UDIMTile& tile, uint32_t channel)
{
    LayerPainter& engine = LayerPainter::engine();
    // The layer effects are only compared by the tools; here they are the layer's own.
    auto* effect = const_cast<EffectRasterized*>(
        strokeTarget ? strokeTarget : dynamic_cast<const EffectRasterized*>(engine.getTarget()));
    if (!effect || channel >= TransferPaintTool::kChannelCount)
        return nullptr;
    SmartReference<TextureResource> buffer = effect->getChannelBuffer(channel, tile);
    if (!buffer) {
        const LayerProject* project = effect->getProject() ? effect->getProject() : engine.targetProject();
        if (!project)
            return nullptr;
        effect->initChannelAsBitmap(channel, tile,
                                    project->getChannelTextureDesc(int32_t(channel), tile, LayerProject::kUsePaint));
        buffer = effect->getChannelBuffer(channel, tile);
    }
    // The layer keeps it.
    return buffer.get();
}

uint64_t PaintStrokeTransferStack::restHash(const LayerProject& project, const Layer& layer, int32_t channel,
                                            const UDIMTile& tile)
{
    Layer::HashOptions options;
    options.channel = uint32_t(channel);
    options.tile = tile;
    options.withMasks = true;
    options.withSyncPoint = true;
    options.skipLayer = &layer;
    return project.getRootHash(options);
}

uint64_t PaintStrokeTransferStack::targetHash(const Layer& layer, int32_t channel, const UDIMTile& tile)
{
    Layer::HashOptions options;
    options.channel = uint32_t(channel);
    options.tile = tile;
    options.withMasks = true;
    options.withSyncPoint = true;
    // The layer's place in the tree counts as the rest's: a hidden layer hashes alike.
    return Hash(layer.getHash(options)).mix(uint8_t(layer.visible)).get();
}

uint64_t PaintStrokeTransferStack::maskHash(const Layer& layer, const UDIMTile& tile)
{
    if (!transferStackHasMasks(layer) || layer.isDisabled())
        return 0;
    // What the mask is rendered from: its base and its children (the layer's own opacity
    // and blend weigh the layer, not the mask).
    Hash hash;
    hash.mix(uint8_t(1));
    if (layer.maskEffect)
        hash.mix(layer.maskEffect->getHash(0, tile));
    Layer::HashOptions options;
    options.channel = 0;
    options.tile = tile;
    options.withMasks = true;
    options.withSyncPoint = true;
    for (const SmartReference<Layer>& child : layer.maskChildren)
        hash.mix(child->getHash(options));
    return hash.get();
}

void PaintStrokeTransferStack::captureMasks(LayerProject& project, const Layer& layer,
                                            const std::vector<PaintingTile>& tiles, std::map<UDIMTile, Tile>& entries)
{
    std::vector<PaintingTile> stale;
    for (const PaintingTile& tile : tiles) {
        Tile& entry = entries[tile.tile];
        const uint64_t hash = maskHash(layer, tile.tile);
        if (hash != entry.maskHash || (hash && !entry.mask && !entry.maskChunks))
            stale.push_back(tile);
        entry.maskHash = hash;
        if (!hash) {
            entry.mask = SmartReference<TextureResource>();
            entry.maskChunks.reset();
        }
    }
    stale.erase(std::remove_if(stale.begin(), stale.end(),
                               [&](const PaintingTile& tile) { return entries[tile.tile].maskHash == 0; }),
                stale.end());
    if (stale.empty())
        return;
    auto* compositor = dynamic_cast<GraphCompositor*>(project.getLiveCompositor());
    SmartReference<TextureResourceSet> masks;
    Compositor::Config config;
    config.flags = 0x2 | 0x200;
    config.usePaintFormat = 0;
    rux::Output* output = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    const bool rendered = compositor && compositor->renderMask(stale, masks, const_cast<Layer&>(layer), config);
    rux::Render::setOutput(output);
    rux::Render::setViewRect(view);
    for (const PaintingTile& tile : stale) {
        // A tile the compositor gives no mask is composited unmasked.
        TextureResource* mask = rendered && masks ? masks->at(tile.tile) : nullptr;
        Tile& entry = entries[tile.tile];
        keepMask(entry, mask ? mTool.captureTargetMask(mask->getTexture(), nullptr) : TransferPaintTool::TargetMaskData());
        if (entry.mask || entry.maskChunks) {
            mTool.mTargetMasks[tile.tile] = TransferPaintTool::TargetMaskData{entry.mask, {}, entry.maskChunks};
            continue;
        }
        // Not captured: the mask as the compositor rendered it.
        entry.mask = SmartReference<TextureResource>(mask);
        if (!mask)
            entry.maskHash = 0;
    }
}

void PaintStrokeTransferStack::keepMask(Tile& entry, const TransferPaintTool::TargetMaskData& mask)
{
    entry.mask = mask.mask;
    entry.maskChunks = mask.chunks;
    if (entry.maskChunks)
        ++mCounts.masksAsChunks;
}

void PaintStrokeTransferStack::captureUnder(LayerProject& project, const EffectRasterized& paint, int32_t channel,
                                            const std::vector<PaintingTile>& all,
                                            const std::vector<PaintingTile>& under, const Layer* above)
{
    capture(project, paint, channel, all, under, above, true);
}

void PaintStrokeTransferStack::renderForHandOver(GraphCompositor& compositor, LayerProject& project, int32_t channel,
                                                 const std::vector<PaintingTile>& tiles, const Layer* above)
{
    Compositor::Config config;
    // Nothing of this one-off render kept in the compositor's cache, nothing copied out:
    // the layer hands over what it is given; what lies above it is left out.
    config.flags = 0x200;
    config.usePaintFormat = 0;
    config.skipOutputCopy = 1;
    config.skipLayer = above;
    rux::Output* output = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    SmartReference<TextureResourceSet> unused;
    compositor.render(tiles, unused, *project.getRootLayer(), uint32_t(channel), config);
    rux::Render::setOutput(output);
    rux::Render::setViewRect(view);
}

bool PaintStrokeTransferStack::compositeForTool(TransferPaintTool& tool, LayerProject& project,
                                                const EffectRasterized& target, uint32_t channel,
                                                const PaintingTile& tile)
{
    const Layer* layer = target.getOwner();
    TextureResource* stack = tool.getChannelStackTexture(channel, tile.tile);
    if (!layer || !stack || channel >= TransferPaintTool::kChannelCount)
        return false;
    bool inStack = false;
    const Layer* above = layerAbove(*layer, inStack);
    // Where the layer's result is the stack, it hands its result over as the compositor
    // renders the tile (the tool is in hand); elsewhere the tile is composited whole.
    auto* compositor = dynamic_cast<GraphCompositor*>(project.getLiveCompositor());
    if (compositor && resultIsStack(project, *layer, channel, tile.tile)) {
        tool.clearCopied();
        renderForHandOver(*compositor, project, int32_t(channel), {tile}, above);
        if (tool.copied(channel, tile.tile, false))
            return true;
    }
    const SmartReference<TextureResourceSet> whole =
        compositeFrom(project, above, int32_t(channel), {tile}, layer, &target);
    TextureResource* texture = whole ? whole->at(tile.tile) : nullptr;
    if (!texture)
        return false;
    LayerPaintSupport::copyTextureToTexture(&texture->getTexture(), &stack->getTexture());
    pad(project, *stack, tile.tile);
    return true;
}

void PaintStrokeTransferStack::capture(LayerProject& project, const EffectRasterized& paint, int32_t channel,
                                       const std::vector<PaintingTile>& all, const std::vector<PaintingTile>& under,
                                       const Layer* above, bool underStack)
{
    auto* compositor = dynamic_cast<GraphCompositor*>(project.getLiveCompositor());
    if (!compositor || under.empty() || channel < 0 || channel >= int32_t(TransferPaintTool::kChannelCount))
        return;
    mTool.mSelectFrom = TransferPaintTool::kSelectFromAllLayers;
    mTool.mStrokeChannels = 1u << uint32_t(channel);
    mTool.mStrokeTiles.clear();
    for (const PaintingTile& tile : under)
        mTool.mStrokeTiles.insert(tile.tile);
    mTool.mStrokeTarget = &paint;
    if (underStack)
        mTool.initializeChannelUnderStackSets(&project, true, mLayer, all, mTool.mStrokeChannels);
    else
        mTool.initializeChannelSets(project, all, mTool.mStrokeChannels, mTool.mStackSets, mTool.mStackShape);
    mTool.clearCopied();
    TransferPaintTool* inHand = TransferPaintTool::getActiveTransferTool();
    TransferPaintTool::setActiveTransferTool(&mTool);
    // At full size: while the viewport undersamples, the project's G-buffers at its full
    // size stand in for the reduced ones, as its undersample does.
    // (A result is taken only where the viewport does not undersample.)
    const uint32_t undersample = underStack ? std::max(project.options.usampP, 1u) : 1u;
    if (undersample != 1) {
        project.linkedMeshes.setGBuffersFullProjectSizeScope(&project, true, GBuffer::kDeflated);
        project.setViewportUndersample(1);
    }
    mTool.mFullSizeRecomposite = underStack;
    mTool.mCompositing = true;
    renderForHandOver(*compositor, project, channel, under, above);
    mTool.mCompositing = false;
    mTool.mFullSizeRecomposite = false;
    if (undersample != 1) {
        project.setViewportUndersample(undersample);
        project.linkedMeshes.setGBuffersFullProjectSizeScope(&project, false, GBuffer::kPartlyDeflated);
    }
    TransferPaintTool::setActiveTransferTool(inHand);
}

bool PaintStrokeTransferStack::serves(const LayerProject& project, const Layer& layer, int32_t channel) const
{
    if (!mStack || mProject != &project || mLayer != &layer || mChannel != channel ||
        mTiles.size() != project.getPaintingTiles().size())
        return false;
    for (const PaintingTile& tile : project.getPaintingTiles()) {
        const auto kept = mTiles.find(tile.tile);
        if (kept == mTiles.end() || kept->second.rest != restHash(project, layer, channel, tile.tile) ||
            keptTargetHash(channel, tile.tile) != targetHash(layer, channel, tile.tile))
            return false;
    }
    return true;
}

void PaintStrokeTransferStack::clear()
{
    mProject = nullptr;
    mLayer = nullptr;
    mChannel = -1;
    mTiles.clear();
    mStack = SmartReference<TextureResourceSet>();
    mTool.deleteLowResViewportData();
}

void PaintStrokeTransferStack::collectVRAMDetails(ProjectVRAMDetails& details) const
{
    const auto count = [&details](const TextureResource* texture) {
        if (texture)
            details.countTexture(&texture->getTexture(), TransferPaintTool::kVRAMCategoryCloneOverhead, false);
    };
    for (const auto& [tile, entry] : mTiles) {
        count(entry.under.get());
        count(entry.stack.get());
        count(entry.mask.get());
        if (entry.maskChunks)
            count(entry.maskChunks->getArrayTexture());
    }
    if (mStack)
        for (const SmartReference<TextureResource>& texture : mStack->getEntries())
            count(texture.get());
    mTool.collectVRAMDetails(&details);
}

void PaintStrokeTransferStack::release()
{
    clear();
    mMerge.reset();
    mTool.release();
}

uint64_t PaintStrokeTransferStack::keptTargetHash(int32_t channel, const UDIMTile& tile) const
{
    if (channel < 0 || channel >= int32_t(TransferPaintTool::kChannelCount))
        return TransferPaintTool::kFnvOffset;
    const auto& hashes = mTool.mTileTargetHashes[size_t(channel)];
    const auto found = hashes.find(tile);
    return found == hashes.end() ? TransferPaintTool::kFnvOffset : found->second;
}

SmartReference<TextureResource> PaintStrokeTransferStack::mergeUnderStackAndTarget(
    const Layer& layer, const EffectRasterized& paint, int32_t channel, const UDIMTile& tile,
    const TextureResource& under, const Tile& entry)
{
    // Where the layer lays nothing on the tile the stack is what lies under it.
    const bool lays = layer.relevant(uint32_t(channel), tile, Layer::kRelevanceVisibility);
    const TextureResource* own = lays ? transferStackLayerTexture(paint, channel, tile) : nullptr;
    if (lays && (!own || !transferStackSameSize(*own, under)))
        return SmartReference<TextureResource>();
    rux::TextureDesc desc = under.getTexture().getDesc();
    desc.renderTarget = true;
    desc.mipLevels = 1;
    SmartReference<TextureResource> made =
        TextureResource::create(desc, SmartReference<Image>(), 0, tile.toUDIMIndex());
    if (!mMerge)
        mMerge = std::make_unique<TransferMergePass>();
    const float opacity = layer.opacity[channel] * layer.opacityMultiplier;
    const bool drawn =
        made && (!own ? mMerge->copy(made->getTexture(), under.getTexture())
                 : entry.maskChunks ? mMerge->merge(made->getTexture(), under.getTexture(), own->getTexture(),
                                                    *entry.maskChunks, layer.blend[channel], opacity)
                                    : mMerge->merge(made->getTexture(), under.getTexture(), own->getTexture(),
                                                    entry.mask ? &entry.mask->getTexture() : nullptr,
                                                    layer.blend[channel], opacity));
    return drawn ? made : SmartReference<TextureResource>();
}

bool PaintStrokeTransferStack::refresh(LayerProject& project, const Layer& layer, const EffectRasterized& paint,
                                       int32_t channel, const std::vector<PaintingTile>& tiles, const Layer* above)
{
    mCounts = Counts();
    if (mProject != &project || mLayer != &layer || mChannel != channel)
        clear();
    mProject = &project;
    mLayer = &layer;
    mChannel = channel;
    // Under-stacks are kept only while the viewport undersamples: at its full size the
    // compositor hands the layer's result over as the stack (or composites it whole),
    // and the tool lets its under-stacks go.
    const bool underStacks = std::max(project.options.usampP, 1u) != 1;
    // Per tile: kept, merged over its kept under-stack, merged over a new one, or
    // composited whole.
    std::map<UDIMTile, Tile> next;
    std::vector<PaintingTile> needUnder, needWhole;
    // The tiles whose stack is the layer blended over what lies under it: the tool keeps
    // an under-stack texture for each of these alone.
    std::vector<PaintingTile> mergeable;
    // With whether the under-stack is kept from before.
    std::vector<std::pair<PaintingTile, bool>> needMerge;
    // The target hashes the stacks are made from, kept as the tiles are.
    std::map<UDIMTile, uint64_t> targets;
    for (const PaintingTile& tile : tiles) {
        Tile now;
        now.rest = restHash(project, layer, channel, tile.tile);
        const uint64_t target = targetHash(layer, channel, tile.tile);
        targets[tile.tile] = target;
        const auto kept = mTiles.find(tile.tile);
        if (kept != mTiles.end()) {
            now.maskHash = kept->second.maskHash;
            now.mask = kept->second.mask;
            now.maskChunks = kept->second.maskChunks;
        }
        const bool restKept = kept != mTiles.end() && kept->second.rest == now.rest;
        const bool matches = underStacks && mergeMatches(project, layer, uint32_t(channel), tile.tile);
        if (matches)
            mergeable.push_back(tile);
        if (restKept && keptTargetHash(channel, tile.tile) == target && kept->second.stack &&
            (!matches || kept->second.under)) {
            next[tile.tile] = kept->second;
            ++mCounts.kept;
            continue;
        }
        if (matches && restKept && kept->second.under) {
            now.under = kept->second.under;
            needMerge.emplace_back(tile, true);
        } else {
            (matches ? needUnder : needWhole).push_back(tile);
        }
        next[tile.tile] = now;
    }
    mTiles.clear();
    // (After the tiles were weighed by the target hashes, which this lets go with the
    // under-stacks: they are stored again below.)
    if (!underStacks)
        mTool.initializeChannelUnderStackSets(&project, true, &layer, tiles, 1u << uint32_t(channel));
    if (!needUnder.empty()) {
        // A mask kept from before stays (the layer hands a tile's mask over only where the
        // tool has none); a stale one is captured again with the under-stack.
        std::set<UDIMTile> maskKept;
        for (const PaintingTile& tile : needUnder) {
            const Tile& entry = next[tile.tile];
            const bool fresh = (entry.mask || entry.maskChunks) && entry.maskHash == maskHash(layer, tile.tile);
            if (fresh) {
                mTool.mTargetMasks[tile.tile] = TransferPaintTool::TargetMaskData{entry.mask, {}, entry.maskChunks};
                maskKept.insert(tile.tile);
            } else {
                mTool.mTargetMasks.erase(tile.tile);
            }
        }
        captureUnder(project, paint, channel, mergeable, needUnder, above);
        for (const PaintingTile& tile : needUnder) {
            // Without a hand-over nothing lies under the layer: the compositor fades it in
            // from nothing, which a blend over a texture does not say.
            if (!mTool.copied(uint32_t(channel), tile.tile, true)) {
                needWhole.push_back(tile);
                continue;
            }
            Tile& entry = next[tile.tile];
            entry.under = SmartReference<TextureResource>(mTool.getChannelUnderStackTexture(uint32_t(channel), tile.tile));
            // Its mask came with it; a layer the compositor gave no mask there has none.
            const auto captured = mTool.mTargetMasks.find(tile.tile);
            if (!maskKept.count(tile.tile))
                keepMask(entry, captured != mTool.mTargetMasks.end() ? captured->second : TransferPaintTool::TargetMaskData());
            entry.maskHash = maskHash(layer, tile.tile);
            needMerge.emplace_back(tile, false);
        }
    }
    std::vector<PaintingTile> merging;
    for (const auto& item : needMerge)
        merging.push_back(item.first);
    captureMasks(project, layer, merging, next);
    for (const auto& [tile, keptUnder] : needMerge) {
        Tile& entry = next[tile.tile];
        entry.stack = mergeUnderStackAndTarget(layer, paint, channel, tile.tile, *entry.under, entry);
        if (entry.stack) {
            pad(project, *entry.stack, tile.tile);
            ++(keptUnder ? mCounts.merged : mCounts.underMade);
            continue;
        }
        // The layer's texture is sparse or of another size: composited whole.
        entry.under = SmartReference<TextureResource>();
        needWhole.push_back(tile);
    }
    // At the project's size, where the layer's result is the stack (a direction channel
    // of a layer that is not grouped apart), the layer hands its result over as the
    // compositor renders the channel; the rest is composited whole.
    if (!needWhole.empty() && std::max(project.options.usampP, 1u) == 1) {
        std::vector<PaintingTile> results, rest;
        for (const PaintingTile& tile : needWhole)
            (resultIsStack(project, layer, uint32_t(channel), tile.tile) ? results : rest).push_back(tile);
        capture(project, paint, channel, results, results, above, false);
        for (const PaintingTile& tile : results) {
            TextureResource* handed = mTool.copied(uint32_t(channel), tile.tile, false)
                                          ? mTool.getChannelStackTexture(uint32_t(channel), tile.tile)
                                          : nullptr;
            if (!handed) {
                rest.push_back(tile);
                continue;
            }
            next[tile.tile].under = SmartReference<TextureResource>();
            next[tile.tile].stack = SmartReference<TextureResource>(handed);
            ++mCounts.handedOver;
        }
        // The kept tiles own their textures: the next capture makes its own.
        mTool.mStackSets[size_t(channel)] = SmartReference<TextureResourceSet>();
        needWhole = rest;
    }
    if (!needWhole.empty()) {
        const SmartReference<TextureResourceSet> whole = compositeFrom(project, above, channel, needWhole, &layer, &paint);
        for (const PaintingTile& tile : needWhole) {
            TextureResource* texture = whole ? whole->at(tile.tile) : nullptr;
            if (!texture) {
                clear();
                return false;
            }
            pad(project, *texture, tile.tile);
            next[tile.tile].under = SmartReference<TextureResource>();
            next[tile.tile].stack = SmartReference<TextureResource>(texture);
            ++mCounts.composited;
        }
    }
    TextureResourceSet::TextureList list;
    for (const PaintingTile& tile : tiles)
        list.push_back(next[tile.tile].stack);
    mTiles = std::move(next);
    auto& kept = mTool.mTileTargetHashes[size_t(channel)];
    kept.clear();
    for (const auto& [tile, target] : targets)
        kept[tile] = target;
    mStack = TextureResourceSet::create(list);
    return bool(mStack);
}

}  // namespace qorv
