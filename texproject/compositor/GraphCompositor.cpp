// The graph compositor's frame: what is rendered, the graph built and executed, and the
// results copied into the project.
#include "texproject/compositor/GraphCompositor.h"

#include "core/Log.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Render.h"
#include "texproject/GBuffer.h"
#include "texproject/Layer.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/LayerProject.h"
#include "texproject/SurfaceReconstruction.h"
#include "texproject/compositor/TextureSetPool.h"

#include <algorithm>
#include <memory>

namespace qorv {

namespace {

// LayerProject::perf switch 16: off makes builds neither look up nor reuse cached results.
constexpr int kPerfGraphCache = 16;

} // namespace

GraphCompositor::GraphCompositor(LayerProject* project, uint32_t type)
    : Compositor(project, type), mGraph(new RenderGraph)
{
}

GraphCompositor::~GraphCompositor()
{
    mGraph->clear();
}

SmartReference<Compositor> GraphCompositor::create(LayerProject* project, uint32_t type)
{
    if (type == kQuantum)
        return SmartReference<Compositor>();
    return SmartReference<Compositor>(new GraphCompositor(project, kGraph));
}

const PaintingTile* GraphCompositor::findTile(const UDIMTile& tile) const
{
    for (const PaintingTile& candidate : mTilesNeeded)
        if (candidate.tile == tile)
            return &candidate;
    return nullptr;
}

ChannelBitmask GraphCompositor::render(const TextureResourceSet* clip, const Config& config)
{
    LayerProject* project = getProject();
    ChannelBitmask queued(getDirtyChannels().word() & 0xFFFFFEu);
    mTilesNeeded.clear();
    // Reduced-resolution composites (live ones) render every tile at its size >> level
    // and scale into the project's textures when pushing.
    const uint32_t level = std::min<uint32_t>(getGatheredLevel(), 12);
    if (project)
        for (const PaintingTile& tile : project->getPaintingTiles())
            if (tile.active && getGatheredTiles().count(tile.tile)) {
                mTilesNeeded.push_back(tile);
                mTilesNeeded.back().width = std::max<uint32_t>(tile.width >> level, 1);
                mTilesNeeded.back().height = std::max<uint32_t>(tile.height >> level, 1);
            }
    // The base takes the queue as rendered, whatever happens below: the same content is
    // not composited again until it changes.
    Compositor::render(clip, config);
    // Without a device (a run that never started one) there is nothing to render with.
    if (!project || !queued.word() || mTilesNeeded.empty() || !project->getRootLayer() ||
        !rux::Render::getInitialized())
        return ChannelBitmask();

    mGraph->newFrame();
    GraphRender context(project, mGraph, config);
    // A composite that brings sync points up to date (Config 0x20) feeds them normals
    // and bumps at the precision the surface reconstruction reads, and always the
    // normals.
    if ((config.flags & 0x20) && project->hasActiveSyncPoint()) {
        constexpr int32_t kNormal = 1, kBump = 12;
        context.setCustomFormat(kBump, SurfaceReconstruction::getFormat(INPUT_BUMP, true));
        ChannelFormat normal = SurfaceReconstruction::getFormat(INPUT_NORMAL, true);
        normal.flipY = project->getCompoChannelFormat(kNormal).flipY;
        context.setCustomFormat(kNormal, normal);
        if (project->channels.has(kNormal))
            queued.set(kNormal);
    }
    mResultVersions.clear();
    mMasksToMeasure.clear();
    project->getRootLayer()->verifyMasksCacheStart();
    mUseResultCache = LayerProject::perf[kPerfGraphCache] != 0 && !config.skipLayer && !config.stopLayer &&
                      !config.overrideLayer &&
                      !config.maskOverrideLayer && !(config.flags & GraphRender::kFlagThumbnail);
    ChannelAttachments outputs;
    for (int32_t c = 1; c < kChannelCount; ++c)
        if (queued.has(c))
            for (const PaintingTile& tile : mTilesNeeded)
                outputs[c][tile.tile] = GraphRender::Handle();
    setupLayers(context, outputs, mTilesNeeded, project->getRootLayer(), queued);

    bool anyOutput = false;
    for (const auto& channel : outputs)
        for (const auto& entry : channel)
            anyOutput = anyOutput || entry.second;
    if (!anyOutput || buildAndExecuteGraph(context) != RenderGraph::kSuccess)
        return ChannelBitmask();
    measureMasks();

    ChannelBitmask pushed;
    for (const PaintingTile& tile : mTilesNeeded) {
        const TextureResource* clipResource = clip ? clip->at(tile.tile) : nullptr;
        const rux::Texture* clipTexture = clipResource ? &clipResource->getTexture() : nullptr;
        ChannelBitmask tilePushed;
        for (int32_t c = 1; c < kChannelCount; ++c) {
            const auto found = outputs[c].find(tile.tile);
            if (found == outputs[c].end() || !found->second || !found->second->getTexture())
                continue;
            if (pushChannelToProject(context, uint32_t(c), tile.tile, found->second, clipTexture))
                tilePushed.set(c);
        }
        pushed = ChannelBitmask(pushed.word() | renderDependencies(context, tilePushed, tile.tile, clipTexture).word());
    }
    return pushed;
}

ChannelBitmask GraphCompositor::renderDependencies(const GraphRender& context, ChannelBitmask pushed,
                                                   const UDIMTile& tile, const rux::Texture* clip)
{
    constexpr int32_t kNormal = 1, kBump = 12;
    LayerProject* project = getProject();
    if (!project || !project->options.useb2n || !project->channels.has(kNormal) || !project->channels.has(kBump) ||
        !(pushed.has(kNormal) || pushed.has(kBump)))
        return pushed;
    pushed.set(kNormal);
    TextureResourceSet* bumpSet = getChannelSet(kBump);
    TextureResourceSet* normalSet = getChannelSet(kNormal);
    TextureResource* bump = bumpSet ? bumpSet->at(tile) : nullptr;
    TextureResource* normal = normalSet ? normalSet->at(tile) : nullptr;
    if (!bump || !normal || !bump->getTexture().valid(false) || !normal->getTexture().valid(false))
        return pushed;
    rux::Texture& target = normal->getTexture();
    const rux::TextureDesc& desc = target.getDesc();
    // Only the first level is read: no mip chain, no slot in the global table.
    rux::TextureDesc scratchDesc = desc;
    scratchDesc.mipLevels = 1;
    scratchDesc.allowMipGeneration = false;
    scratchDesc.global = false;
    if (!mDependencyScratch || !(mDependencyScratch->getDesc() == scratchDesc)) {
        mDependencyScratch = std::make_unique<rux::Texture>();
        if (!mDependencyScratch->create(scratchDesc)) {
            mDependencyScratch.reset();
            return pushed;
        }
    }
    context.copyExactTexture(mDependencyScratch.get(), &target);
    BumpToNormalDraw draw;
    draw.target = &target;
    draw.base = mDependencyScratch.get();
    draw.bump = &bump->getTexture();
    draw.clip = clip;
    draw.pixelSize[0] = 1.0f / float(std::max(uint32_t(desc.width), 1u));
    draw.pixelSize[1] = 1.0f / float(std::max(uint32_t(desc.height), 1u));
    // The bump's slope over one Normal texel, in viewport pixels when the viewport
    // undersamples; a weight of 0 or below would divide by nothing.
    const float b2nwt = project->options.b2nwt > 0.0f ? project->options.b2nwt : 1.0f;
    const float usampP = float(std::max<uint32_t>(project->options.usampP, 1u));
    draw.weight = usampP * float(bump->getTexture().getDesc().width) / float(std::max(uint32_t(desc.width), 1u)) / b2nwt;
    // A missing shader leaves the pushed Normal as it is.
    renderBumpToNormal(mBumpToNormal, draw);
    return pushed;
}

uint32_t GraphCompositor::buildAndExecuteGraph(const GraphRender& context) const
{
    uint32_t flags = 0;
    if (!LayerProject::perf[kPerfGraphCache])
        flags |= RenderGraph::kSkipMerging;
    if (context.mConfig.flags & 0x200)
        flags |= RenderGraph::kSkipCaching;
    RenderGraph& graph = *context.mRenderGraph;
    const RenderGraph::Result result = graph.build(flags);
    if (result != RenderGraph::kSuccess) {
        Log::error("Invalid Graph generated, reason: %s", RenderGraph::getResultName(result));
        return result;
    }
    for (const SmartReference<RenderPass>& pass : graph.getRenderList()) {
        graph.allocate(pass->id);
        if (pass->method)
            pass->method->execute(&context, pass->payload.get());
    }
    rux::Render::setOutput(nullptr);
    return RenderGraph::kSuccess;
}

void GraphCompositor::measureMasks() const
{
    // Only masks kept in the graph cache still hold their texels after the frame.
    for (const MaskToMeasure& item : mMasksToMeasure) {
        item.layer->initMaskCoverage(item.tile);
        item.layer->maskCache.at(item.tile).updateMaskCoverageFromCachedMask(*item.layer, item.tile,
                                                                             item.mask->getTexture());
    }
    mMasksToMeasure.clear();
    rux::Render::setOutput(nullptr);
}

bool GraphCompositor::pushChannelToProject(const GraphRender& context, uint32_t channel, const UDIMTile& tile,
                                           const GraphRender::Handle& output, const rux::Texture* clip) const
{
    if (context.mConfig.skipOutputCopy)
        return false;
    TextureResourceSet* set = getChannelSet(channel);
    TextureResource* destination = set ? set->at(tile) : nullptr;
    const rux::Texture* source = output->getTexture();
    if (!destination || !source || !destination->getTexture().valid(false))
        return false;
    rux::Texture& target = destination->getTexture();
    const ChannelFormat targetFormat(target.getDesc());
    const ChannelFormat sourceFormat(source->getDesc());
    if (clip)
        context.clipTexture(&target, targetFormat, source, sourceFormat, clip, 0.0f, 0.0f);
    else
        context.copyTexture(&target, targetFormat, source, sourceFormat, 0.0f, 0.0f);
    return true;
}

namespace {

// The island texels of a G-buffer level of that size (its padding lookup's index map is
// positive on them alone); none where no level of that size has a lookup, and the
// average is then taken over the whole texture.
TextureResource* islandCoverage(GBuffer& gbuffer, uint32_t width, uint32_t height)
{
    if (!gbuffer.hasValidLevel(width, height))
        return nullptr;
    const uint32_t level = gbuffer.getLevel(width, height);
    gbuffer.inflate();
    const LayerPaddingLUT* lut = gbuffer.getPaddingLUT(level);
    // Islands that cover the whole level leave nothing to mask.
    return lut && lut->seamlessAvailable() && gbuffer.getCoverage(level) < 1.0f ? lut->indexMap.get() : nullptr;
}

}  // namespace

void GraphCompositor::fillAverageColors(ChannelBitmask channels)
{
    LayerProject* project = getProject();
    if (!project)
        return;
    // Made for the first fill only: most projects have no seam data to fill around.
    std::unique_ptr<GraphRender> context;
    for (const PaintingTile& tile : project->paintingTiles) {
        // A tile without a G-buffer has no islands to fill around; the later tiles
        // still get theirs.
        if (!project->linkedMeshes.getGBuffer(tile.tile))
            continue;
        for (uint32_t channel = 0; channel < uint32_t(kChannelCount); ++channel) {
            if (!channels.has(int32_t(channel)))
                continue;
            TextureResourceSet* set = getChannelSet(channel);
            TextureResource* texture = set ? set->at(tile.tile) : nullptr;
            if (!texture || !texture->getTexture().valid(false))
                continue;
            const rux::TextureDesc& desc = texture->getTexture().getDesc();
            GBuffer* gbuffer = project->linkedMeshes.getGBuffer(tile.tile);
            if (desc.width <= 1 && desc.height <= 1)
                continue;
            if (!gbuffer->seamlessAvailable(1))
                break;
            // The texels beyond the islands take the islands' own average, taken from
            // this composite: the buffer otherwise still holds the channel's default
            // (white Albedo), which a fill over the whole tile must never show.
            project->computeAverageColor(int32_t(channel), tile.tile, texture, vec4(),
                                         islandCoverage(*gbuffer, desc.width, desc.height));
            const Averager::AverageBuffer* average = project->getAverageBuffer(int32_t(channel), tile.tile);
            if (!average || average->state != 1 || !average->buffer.valid(false))
                continue;
            if (!context)
                context = std::make_unique<GraphRender>(project, SmartReference<RenderGraph>(), Config());
            context->fillAverageColor(&texture->getTexture(), average->buffer, tile.tile, 1);
        }
    }
}

TextureResourceSet* GraphCompositor::getChannelSet(uint32_t channel) const
{
    if (channel >= uint32_t(kChannelCount))
        return nullptr;
    if (mCustomResources[channel])
        return mCustomResources[channel].get();
    const LayerProject* project = getProject();
    return project ? project->getChannelSet(int32_t(channel)) : nullptr;
}

void GraphCompositor::allocCustomResources()
{
    TextureSetPool pool;
    pool.max_load_factor(1.0f);
    for (SmartReference<TextureResourceSet>& set : mCustomResources) {
        if (set)
            recycleTextureSet(pool, *set);
        set = nullptr;
    }
    const LayerProject* project = getProject();
    if (!project)
        return;
    std::vector<PaintingTile> tiles;
    for (const PaintingTile& tile : project->getPaintingTiles())
        if (getGatheredTiles().count(tile.tile))
            tiles.push_back(tile);
    // LayerProject::perf switch 15: output textures carry mip levels.
    const bool mips = LayerProject::perf[15] != 0;
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (getDirtyChannels().has(c))
            mCustomResources[c] = createTextureSet(tiles, project->getFinalChannelFormat(c), mips, pool);
}

void GraphCompositor::clearCustomResources()
{
    for (SmartReference<TextureResourceSet>& set : mCustomResources)
        set = nullptr;
}

void GraphCompositor::renderMissingInputMaps()
{
    if (LayerProject* project = getProject())
        qorv::renderMissingInputMaps(*project, mBumpToNormal);
}

void GraphCompositor::clearCaches()
{
    Compositor::clearCaches();
    mGraph->clear();
    mResultTextureCache.clear();
    mCarveGradients.clear();
}

void GraphCompositor::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    if (!details || !mGraph)
        return;
    constexpr uint32_t kOutputBuffers = 4, kCache = 8;
    // The cache first, so an allocation it holds is counted as cache even when the pool
    // lists it too.
    for (const auto& [key, entry] : mGraph->getCache())
        if (entry.allocation && entry.allocation->hasTexture())
            details->countTexture(&entry.allocation->texture, kCache, false);
    for (const SmartReference<GraphAllocation>& allocation : mGraph->getAllocationPool())
        if (allocation->hasTexture())
            details->countTexture(&allocation->texture, allocation->cached ? kCache : kOutputBuffers, false);
}

void GraphCompositor::garbageCollect()
{
    Compositor::garbageCollect();
    mGraph->garbageCollect();
}

} // namespace qorv
