#include "texproject/LayerUtil.h"

#include "core/Hash.h"
#include "gui/GUIRect.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Render.h"
#include "texproject/Compositor.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <algorithm>

namespace qorv {

namespace {

bool isNoChannel(int32_t channel) { return channel == -1 || channel == kChannelCount; }

// The layer whose mask the whole-project Mask display follows: the active layer while
// it edits its mask, else the mask root it lies in.
const Layer* maskTargetOf(const Layer* active)
{
    if (!active)
        return nullptr;
    return active->maskMode ? active : active->getMaskRoot();
}

// Forces the layer visible for one render and puts its flag back afterwards, so a
// hidden mask root still shows its mask.
class ShownForRender {
public:
    explicit ShownForRender(Layer& layer) : mLayer(layer), mWas(layer.visible) { layer.visible = true; }
    ~ShownForRender() { mLayer.visible = mWas; }
    ShownForRender(const ShownForRender&) = delete;
    ShownForRender& operator=(const ShownForRender&) = delete;

private:
    Layer& mLayer;
    bool mWas;
};

// The device's output and view rectangle around a render, which changes them.
class RenderStateKeeper {
public:
    RenderStateKeeper()
    {
        if (!(mActive = rux::Render::getInitialized()))
            return;
        mOutput = rux::Render::getOutput();
        mView = rux::Render::getViewRect();
    }
    ~RenderStateKeeper()
    {
        if (!mActive)
            return;
        rux::Render::setOutput(mOutput);
        rux::Render::setViewRect(mView);
    }
    RenderStateKeeper(const RenderStateKeeper&) = delete;
    RenderStateKeeper& operator=(const RenderStateKeeper&) = delete;

private:
    bool mActive = false;
    rux::Output* mOutput = nullptr;
    rux::Rect mView;
};

}  // namespace

int32_t LayerUtil::getDisplayChannel(int32_t channel)
{
    const LayerProject* project = LayerProject::selected;
    if (channel != -1 || !project)
        return channel;
    const int32_t active = project->getActiveChannelOrMask();
    return active != -1 ? active : project->channels.firstOrdered();
}

const char* LayerUtil::getDisplayModeText(int32_t channel)
{
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return "No Project Selected";
    if (channel != 0 && (channel == -1 || !project->channels.has(channel)))
        return "Current Map";
    return getChannelName(channel);
}

bool LayerUtil::updateDisplayTexture(SmartReference<TextureResourceSet>& set, uint64_t& key, int32_t channel,
                                     bool whole, const GUIRect* rect)
{
    const LayerProject* project = LayerProject::selected;
    if (isNoChannel(channel) || !project)
        return false;
    const Layer* active = project->getActiveLayer();
    const LayerEffect* effect = project->getActiveEffect();
    Hash fresh(kEmptyKey);
    for (const PaintingTile& tile : project->getPaintingTiles()) {
        Layer::HashOptions options;
        options.channel = uint32_t(channel);
        options.tile = tile.tile;
        fresh.mix(project->getRootHash(options)).mix(uint32_t(whole ? 1u : 2u)).mix(uint32_t(channel));
        if (!whole || channel == 0) {
            if (whole && channel == 0)
                if (const Layer* target = maskTargetOf(active)) {
                    Layer::HashOptions maskOptions;
                    maskOptions.tile = tile.tile;
                    fresh.mix(target->uid).mix(target->getHash(maskOptions));
                }
            if (active)
                fresh.mix(active->uid).mix(active->getHash(options));
            else
                fresh.mix(uint32_t(0));
            if (effect)
                fresh.mix(effect->getUID()).mix(effect->getHash(uint32_t(channel), tile.tile));
            else
                fresh.mix(uint32_t(0));
        }
        if (active)
            fresh.mix(uint8_t(active->excludedTiles.count(tile.tile) ? 0 : 1));
    }
    // The textures belong to this project, this view of it and this generation of its
    // channel textures: another project's, the composite of a project without tiles or
    // channel textures since replaced must not pass for them.
    fresh.mix(uint64_t(reinterpret_cast<uintptr_t>(project)))
        .mix(uint32_t(whole ? 1u : 2u))
        .mix(uint32_t(channel))
        .mix(project->getRootHash(channel));
    if (rect)
        fresh.mix(rect->getWidth()).mix(rect->getHeight());
    if (fresh.get() == key)
        return false;
    set = getDisplayTexture(channel, whole, rect);
    key = fresh.get();
    return true;
}

SmartReference<TextureResourceSet> LayerUtil::getDisplayTexture(int32_t channel, bool whole, const GUIRect* rect)
{
    LayerProject* project = LayerProject::selected;
    if (!project || isNoChannel(getDisplayChannel(channel)))
        return {};
    Layer* layer = project->getActiveLayer();
    return getDisplayTextureForLayer(layer ? layer : project->getRootLayer(), channel, whole, true, rect);
}

SmartReference<TextureResourceSet> LayerUtil::getDisplayTextureForLayer(Layer* layer, int32_t channel, bool whole,
                                                                        bool pad, const GUIRect* rect)
{
    LayerProject* project = layer ? layer->getProject() : nullptr;
    const int32_t display = getDisplayChannel(channel);
    if (!project || isNoChannel(display))
        return {};
    const LayerEffect* current = layer->maskMode ? layer->maskEffect.get() : layer->effect.get();

    // The composite is the channel textures themselves, even while they hold none yet
    // (a view keeps the set and sees its textures when the first composite lands).
    if (whole && display != 0)
        return SmartReference<TextureResourceSet>(project->getChannelSet(display));

    const bool sized = rect && rect->getWidth() > 0.0f && rect->getHeight() > 0.0f;
    const bool emptyRect = !rect || (rect->getWidth() == 0.0f && rect->getHeight() == 0.0f);
    // A paint layer shown by itself at full size is its own buffers: no render, the
    // tiles it has not painted transparent. Tiles switched off for the layer stay out,
    // as they do from a rendered display. The Mask display of a layer outside mask mode
    // is its mask, never its content's buffers.
    if (!whole && emptyRect && current && (display != 0 || layer->maskMode)) {
        if (SmartReference<TextureResourceSet> own = current->getDisplayBufferSet(uint32_t(display))) {
            std::vector<PaintingTile> shown;
            for (const PaintingTile& painting : project->getPaintingTiles())
                if (!layer->excludedTiles.count(painting.tile))
                    shown.push_back(painting);
            return getSparseTextureSet(shown, own.get());
        }
    }

    RenderStateKeeper keep;
    std::vector<PaintingTile> tiles;
    for (const PaintingTile& painting : project->getPaintingTiles()) {
        if (!whole && layer->excludedTiles.count(painting.tile))
            continue;
        PaintingTile tile = painting;
        tile.isUDIM = project->options.tmode == LayerProject::kTileModeUDIM;
        if (sized) {
            // Thumbnails render at their own size, not the tile's.
            tile.width = std::max(1u, uint32_t(rect->getWidth()));
            tile.height = std::max(1u, uint32_t(rect->getHeight()));
        }
        tiles.push_back(tile);
    }
    Compositor* compositor = project->getLiveCompositor();
    if (!compositor || tiles.empty())
        return {};
    Compositor::Config config;
    config.flags = 2;
    config.usePaintFormat = 1;
    config.pad = pad;
    SmartReference<TextureResourceSet> result;
    const bool hasMask = layer->maskEffect != nullptr;

    if (display == 0) {
        if (!hasMask && !layer->isMaskDescendant())
            return getBlankTextureSet(tiles);
        if (whole) {
            if (!layer->maskMode && (layer->isMaskChild() || !hasMask)) {
                Layer* root = layer->isMaskDescendant() ? layer->getMaskRoot() : nullptr;
                if (!root)
                    return getBlankTextureSet(tiles);
                ShownForRender shown(*root);
                compositor->renderMask(tiles, result, *root, config);
            } else {
                ShownForRender shown(*layer);
                compositor->renderMask(tiles, result, *layer, config);
            }
            return result;
        }
        if (layer->maskMode) {
            if (!hasMask)
                return getBlankTextureSet(tiles);
            compositor->renderEffect(tiles, result, *layer, *layer->maskEffect, 0, config);
        } else if (!layer->isMaskDescendant()) {
            compositor->renderMask(tiles, result, *layer, config);
        } else if (layer->isGroup()) {
            SmartReference<TextureResourceSet> white = getWhiteTextureSet(tiles);
            compositor->renderLayer(tiles, white.get(), result, *layer, 0, config);
        } else if (layer->isAdjustmentLayer()) {
            if (Layer* root = layer->getMaskRoot())
                compositor->renderMask(tiles, result, *root, config);
        } else if (layer->effect) {
            compositor->renderEffect(tiles, result, *layer, *layer->effect, 0, config);
        }
        // A mask alone shows green where the UV islands leave the tile empty.
        if (result)
            for (const SmartReference<TextureResource>& texture : result->getEntries())
                if (texture)
                    maskTextureToUVArea(&texture->getTexture(), project,
                                        PaintingTileDesc::tileFromUDIMIndex(texture->getTile()),
                                        vec4(0.0f, 1.0f, 0.0f, 1.0f));
        return result;
    }

    if (whole)
        return {};
    const uint32_t c = uint32_t(display);
    if (layer->isGroup()) {
        SmartReference<TextureResourceSet> blank = getBlankTextureSet(tiles);
        compositor->renderLayer(tiles, blank.get(), result, *layer, c, config);
    } else if (layer->isAdjustmentLayer()) {
        SmartReference<TextureResourceSet> white = getWhiteTextureSet(tiles);
        compositor->renderLayer(tiles, white.get(), result, *project->getRootLayer(), c, config);
    } else if (current && layer->effect) {
        compositor->renderEffect(tiles, result, *layer, *layer->effect, c, config);
    }
    // A display the viewport samples with filtering is padded beyond its islands, so
    // its edges and smaller mip levels do not pull in the empty texels around them.
    if (result && config.pad)
        for (const SmartReference<TextureResource>& texture : result->getEntries())
            if (texture)
                padTextureBeyondUVIslands(texture.get(), project,
                                          PaintingTileDesc::tileFromUDIMIndex(texture->getTile()));
    return result;
}

void LayerUtil::maskTextureToUVArea(rux::Texture* texture, const LayerProject* project, const UDIMTile& tile,
                                    const vec4& color)
{
    if (!texture || !project)
        return;
    if (const Compositor* compositor = project->getLiveCompositor())
        compositor->maskTextureToUVArea(texture, tile, color);
}

}  // namespace qorv
