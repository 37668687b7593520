#include "effects/EffectRasterized.h"

#include "core/Log.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResourceSet.h"
#include "scene/Scene.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"
#include "texproject/compositor/LayerBlendStage.h"
#include "texproject/compositor/RenderGraph.h"

#include <set>

namespace qorv {

PaintSurfaceData* EffectRasterized::getSurfaceOrNull(uint32_t channel, const UDIMTile& tile) const
{
    if (channel >= kEffectChannels)
        return nullptr;
    const auto found = mSurfaces[channel].find(tile);
    return found != mSurfaces[channel].end() ? found->second.get() : nullptr;
}

PaintSurfaceData* EffectRasterized::getSurface(uint32_t channel, const UDIMTile& tile)
{
    if (channel >= kEffectChannels)
        return nullptr;
    SmartReference<PaintSurfaceData>& entry = mSurfaces[channel][tile];
    if (!entry)
        entry = SmartReference<PaintSurfaceData>(new PaintSurfaceData());
    return entry.get();
}

void EffectRasterized::forEachSurface(const SurfaceVisitor& visit) const
{
    for (uint32_t c = 0; c < kEffectChannels; ++c)
        for (const auto& [tile, surface] : mSurfaces[c])
            if (surface)
                visit(c, tile, *surface);
}

SmartReference<TextureResource> EffectRasterized::getChannelBuffer(uint32_t channel, const UDIMTile& tile)
{
    PaintSurfaceData* surface = getSurface(channel, tile);
    return surface ? surface->buffer : SmartReference<TextureResource>();
}

void EffectRasterized::initChannelAsBitmap(uint32_t channel, const UDIMTile& tile, const rux::TextureDesc& desc)
{
    PaintSurfaceData* surface = getSurface(channel, tile);
    if (!surface)
        return;
    surface->buffer = TextureResource::create(desc, nullptr, 0, 1001);
    clearChannelBuffer(channel, tile, false);
}

void EffectRasterized::clearChannelBuffer(uint32_t channel, const UDIMTile& tile, bool markDirty)
{
    PaintSurfaceData* surface = getSurfaceOrNull(channel, tile);
    if (!surface || !surface->buffer)
        return;
    surface->clearBuffer();
    if (markDirty)
        dirtyChannel(channel, tile);
}

void EffectRasterized::copyBufferToChannel(uint32_t channel, const UDIMTile& tile,
                                           const SmartReference<TextureResource>& texture)
{
    const LayerProject* project = getProject();
    if (!texture || !project || channel >= kEffectChannels)
        return;
    const rux::TextureDesc desc =
        project->getChannelTextureDesc(int32_t(channel), tile, LayerProject::kUsePaint);
    PaintSurfaceData* surface = getSurface(channel, tile);
    if (!surface->buffer || !LayerPaintSupport::checkTDMatch(surface->buffer.get(), desc))
        initChannelAsBitmap(channel, tile, desc);
    if (!surface->buffer)
        return;
    LayerPaintSupport::copyTextureToTexture(&texture->getTexture(), &surface->buffer->getTexture());
    dirtyChannel(channel, tile);
}

SmartReference<TextureResourceSet> EffectRasterized::getChannelBufferSet(uint32_t channel) const
{
    if (channel >= kEffectChannels)
        return SmartReference<TextureResourceSet>();
    TextureResourceSet::TextureList textures;
    for (const auto& [tile, surface] : mSurfaces[channel]) {
        if (!surface || !surface->buffer)
            continue;
        surface->buffer->setTile(tile.toUDIMIndex());
        textures.push_back(surface->buffer);
    }
    return textures.empty() ? SmartReference<TextureResourceSet>() : TextureResourceSet::create(textures);
}

SmartReference<TextureResourceSet> EffectRasterized::getDisplayBufferSet(uint32_t channel) const
{
    if (channel >= kEffectChannels)
        return SmartReference<TextureResourceSet>();
    for (const auto& [tile, surface] : mSurfaces[channel])
        if (surface && !surface->buffer)
            return SmartReference<TextureResourceSet>();
    return getChannelBufferSet(channel);
}

void EffectRasterized::setChannelBufferSet(uint32_t channel, const SmartReference<TextureResourceSet>& set)
{
    if (channel >= kEffectChannels)
        return;
    mSurfaces[channel].clear();
    if (set)
        for (const SmartReference<TextureResource>& texture : set->getEntries()) {
            if (!texture)
                continue;
            const uint32_t number = texture->getTile() == 0 ? 1001u : texture->getTile();
            // A number below 1001 or past the project's tile tables names no tile.
            if (number < 1001u || number - 1001u >= LayerProject::kMaxTiles) {
                Log::warning("%s layer: texture %s has UDIM number %u outside the tiles; skipped",
                             getLayerBaseName().c_str(), texture->getName(), number);
                continue;
            }
            const UDIMTile tile{int32_t((number - 1001u) % 10u), int32_t((number - 1001u) / 10u)};
            SmartReference<PaintSurfaceData> surface(new PaintSurfaceData());
            surface->buffer = texture;
            mSurfaces[channel][tile] = surface;
        }
    dirtyChannel(channel);
}

void EffectRasterized::clearChannelBufferSet(uint32_t channel)
{
    if (channel >= kEffectChannels)
        return;
    mSurfaces[channel].clear();
    dirtyChannel(channel);
}

bool EffectRasterized::isSparsified() const
{
    bool sparse = false;
    forEachSurface([&](uint32_t, const UDIMTile&, PaintSurfaceData& s) { sparse = sparse || s.hasSparseArray(); });
    return sparse;
}

bool EffectRasterized::isFullySparsified() const
{
    bool full = false;
    forEachSurface([&](uint32_t, const UDIMTile&, PaintSurfaceData& s) { full = full || bool(s.buffer); });
    return !full;
}

void EffectRasterized::sparsify()
{
    forEachSurface([](uint32_t channel, const UDIMTile& tile, PaintSurfaceData& s) {
        s.updateSparseImageFromBuffer();
        s.sparsify(channel, tile);
    });
}

void EffectRasterized::desparsify()
{
    forEachSurface([](uint32_t channel, const UDIMTile& tile, PaintSurfaceData& s) { s.desparsify(channel, tile); });
}

void EffectRasterized::unloadSurfaces()
{
    if (getOwner())
        sparsify();
}

void EffectRasterized::loadSurfaces()
{
    mToolPalette.loadSurfaces();
    desparsify();
}

void EffectRasterized::clearContents()
{
    forEachSurface([](uint32_t, const UDIMTile&, PaintSurfaceData& s) { s.clearData(); });
    for (uint32_t c = 0; c < kEffectChannels; ++c)
        for (const auto& entry : mSurfaces[c])
            dirtyChannel(c, entry.first);
}

void EffectRasterized::checkTileData()
{
    const LayerProject* project = getProject();
    if (!project)
        return;
    std::set<UDIMTile> tiles;
    for (const PaintingTile& tile : project->getPaintingTiles())
        tiles.insert(tile.tile);
    for (SurfaceMap& map : mSurfaces)
        for (auto it = map.begin(); it != map.end();)
            it = tiles.count(it->first) ? std::next(it) : map.erase(it);
}

SparseData_t<16, 16> EffectRasterized::getEffectiveMaskCoverage(const GraphRender* context, uint32_t,
                                                                const UDIMTile& tile) const
{
    return Effect::getEffectiveMaskCoverage(context, tile);
}

void EffectRasterized::sceneReadFinalize(uint16_t hint)
{
    Effect::sceneReadFinalize(hint);
    const LayerProject* project = getProject();
    if (const Scene* scene = project && project->owner ? project->owner->scene : nullptr)
        mToolPalette.resolveMaterials(scene->materials);
}

uint32_t EffectRasterized::materialChanged(Material* material, bool deleted)
{
    mToolPalette.materialChanged(material, deleted);
    return 0;
}

void EffectRasterized::copyPreservedData(LayerEffect* previous)
{
    auto* effect = dynamic_cast<Effect*>(previous);
    if (!effect)
        return;
    setUID(effect->getUID());
    auto* other = dynamic_cast<EffectRasterized*>(effect);
    if (!other || other == this || other->getType() != getType())
        return;
    // A rebuilt copy paints at once with what the old one had loaded.
    for (int32_t i = 0; i < ToolPalette::kToolCount; ++i)
        if (!other->mToolPalette.tools[size_t(i)].surface.unloaded)
            mToolPalette.tools[size_t(i)].surface.load();
    mSurfaces = other->mSurfaces;
}

GraphRender::Handle EffectRasterized::setupInternal(SmartReference<RenderPass>& pass, LayerRenderConfig& config,
                                                    GraphRender& context, const GraphRender::Handle& input,
                                                    const PaintingTile& tile, uint32_t channel,
                                                    const LayerBlendStage& stage, bool force) const
{
    if (!relevant(channel) || !context.mRenderGraph)
        return GraphRender::Handle();
    // Nothing painted on the tile, whether its surface is empty or was never made: no
    // pass, so the layers below pass through (a pass that drew nothing left its result
    // undefined, and the stack below vanished).
    const PaintSurfaceData* surface = getSurfaceOrNull(channel, tile.tile);
    if (!force && (!surface || (!surface->buffer && !surface->hasSparseArray())))
        return GraphRender::Handle();
    if (force) {
        SparseData_t<16, 16> full;
        full.setFull();
        config.coverage = full;
    } else {
        config.coverage = getEffectiveMaskCoverage(&context, channel, tile.tile);
    }
    config.blendStage = stage;
    ResultPass out = declareResultPass(context, input, config, vec4(0.0f, 0.0f, 0.0f, 0.0f));
    pass = out.pass;
    return out.result;
}

GraphRender::Handle EffectRasterized::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                                const PaintingTile& tile, uint32_t channel,
                                                const LayerBlendStage& stage) const
{
    LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
    SmartReference<RenderPass> pass;
    GraphRender::Handle result = setupInternal(pass, config, context, input, tile, channel, stage, false);
    if (!result)
        return Effect::setupTile(context, input, tile, channel, stage);
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(
            new RenderMethodFunction<EffectRasterized, GraphRender, EffectRasterizedPayload>(
                this, &EffectRasterized::render)),
        SmartReference<EffectRasterizedPayload>(new EffectRasterizedPayload(config, input, result)));
    return result;
}

void EffectRasterized::render(const GraphRender* context, const EffectRasterizedPayload* payload) const
{
    if (!context || !payload)
        return;
    const LayerRenderConfig& config = payload->config;
    const PaintSurfaceData* surface = getSurfaceOrNull(config.channel, config.tile.tile);
    if (!surface)
        return;
    if (surface->buffer) {
        context->compositeTexture(payload->output, &surface->buffer->getTexture(), config, nullptr);
        return;
    }
    const SparseData_t<16, 16> coverage = getEffectiveMaskCoverage(context, config.channel, config.tile.tile);
    context->compositeSparseTexture(payload->output, surface->sparseArray, config, &coverage);
}

} // namespace qorv
