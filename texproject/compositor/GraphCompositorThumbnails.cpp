// The layer thumbnails of the layer window: each layer's content on one tile for the
// shown channel, and its mask, drawn as previews into the layer's thumbnail textures.
#include "texproject/compositor/GraphCompositor.h"

#include "image/ColorSpace.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "rux/src/Render.h"

#include <algorithm>

namespace qorv {

namespace {

// The tile a layer's thumbnails show: the first active one the layer is not left out
// of, else the project's first.
const PaintingTile* thumbnailTileOf(const LayerProject& project, const Layer& layer)
{
    const std::vector<PaintingTile>& tiles = project.getPaintingTiles();
    for (const PaintingTile& tile : tiles)
        if (tile.active && !layer.excludedTiles.count(tile.tile))
            return &tile;
    return tiles.empty() ? nullptr : &tiles.front();
}

const rux::Texture* firstTextureOf(const TextureResourceSet* set)
{
    const TextureResource* first = set ? set->firstValidOrDefault(nullptr) : nullptr;
    return first ? &first->getTexture() : nullptr;
}

// Masks mean their first component; the second is no coverage of the picture, so a
// mask thumbnail is opaque grey.
ChannelFormat previewFormatOf(const rux::Texture& texture, uint32_t channel)
{
    ChannelFormat format(texture.getDesc());
    if (channel == 0)
        format.components = 1;
    return format;
}

bool showsContentThumbnail(const Layer& layer, int32_t channel)
{
    if (!layer.thumbnail || layer.isRoot() || layer.isGroup() || layer.isAdjustmentLayer() || layer.isSyncPoint())
        return false;
    // Mask layers show the Mask channel, colour layers the others.
    return (channel == 0) == layer.isMaskDescendant();
}

}  // namespace

void GraphCompositor::renderThumb(uint64_t layerId, int32_t channel, const Config& config)
{
    Compositor::renderThumb(layerId, channel, config);
    LayerProject* project = getProject();
    if (!project || channel < 0 || channel >= kChannelCount || !rux::Render::getInitialized())
        return;
    if (Layer* layer = LayerUtil::findLayerFromUID(layerId, project->getRootLayer()))
        renderLayerThumb(*layer, uint32_t(channel), config);
}

bool GraphCompositor::renderPreview(rux::Texture* target, const rux::Texture* source, bool linear) const
{
    LayerProject* project = getProject();
    if (!project || !target || !source || !rux::Render::getInitialized())
        return false;
    const GraphRender context(project, SmartReference<RenderGraph>(), Config());
    context.compositePreview(target, source, linear);
    return true;
}

void GraphCompositor::renderLayerThumb(Layer& layer, uint32_t channel, const Config& config)
{
    LayerProject* project = getProject();
    const PaintingTile* tile = thumbnailTileOf(*project, layer);
    if (!tile)
        return;
    Config thumbConfig = config;
    thumbConfig.flags |= GraphRender::kFlagThumbnail;
    const GraphRender context(project, SmartReference<RenderGraph>(), thumbConfig);
    const std::vector<PaintingTile> tiles{*tile};
    {
        if (showsContentThumbnail(layer, int32_t(channel))) {
            rux::Texture* target = &layer.thumbnail->getTexture();
            const auto* effect = dynamic_cast<const GraphCompositeEffect*>(layer.effect.get());
            SmartReference<TextureResourceSet> result;
            const bool drawn = effect && layer.channels.has(int32_t(channel)) &&
                               renderEffect(tiles, result, layer, *effect, channel, thumbConfig, LayerBlendStage());
            // The layer's values, in any channel: shown sRGB-encoded.
            if (const rux::Texture* content = drawn ? firstTextureOf(result.get()) : nullptr)
                context.compositePreview(target, content, previewFormatOf(*content, channel), true);
            else
                // Nothing on the channel: an empty (transparent) thumbnail.
                context.compositePreview(target, vec4(0.0f, 0.0f, 0.0f, 0.0f),
                                         project->getThumbnailBufferDesc(channel == 0).format, false);
        }
        for (const SmartReference<Layer>& child : layer.colorChildren)
            renderLayerThumb(*child, channel, config);
        if (channel == 0)
            for (const SmartReference<Layer>& child : layer.maskChildren)
                renderLayerThumb(*child, 0, config);
    }
    // The mask thumbnail: a mask stack composited on the tile; in the Mask channel's
    // pass a mask base alone shows its one value (no graph is built for it), or, when
    // its mask varies, is composited too.
    if (layer.maskThumbnail && !layer.isRoot() && (layer.maskEffect || !layer.maskChildren.empty())) {
        const bool stack = !layer.maskChildren.empty();
        float value = 0.0f;
        const bool solid = channel == 0 && !stack && layer.maskEffect->getSolidMaskValue(value);
        if (solid) {
            // A mask is a linear value, encoded for display as a composited one is.
            const float shown = ColorSpace::encode(std::clamp(value, 0.0f, 1.0f));
            context.compositePreview(&layer.maskThumbnail->getTexture(), vec4(shown, shown, shown, 1.0f),
                                     ChannelFormat(4, 8, false), false);
        } else if (stack || channel == 0) {
            SmartReference<TextureResourceSet> mask;
            if (renderMask(tiles, mask, layer, thumbConfig))
                if (const rux::Texture* texture = firstTextureOf(mask.get()))
                    context.compositePreview(&layer.maskThumbnail->getTexture(), texture,
                                             previewFormatOf(*texture, 0), true);
        }
    }
    if (layer.isRoot())
        for (uint32_t id = 0; id < 30; ++id)
            project->unbindSyncMap(id);
}

}  // namespace qorv
