#include "effects/EffectPaintFill.h"

#include "paint/PaintStroke.h"

#include "core/Log.h"
#include "effects/EffectPaint.h"
#include "effects/EffectPaintStroke.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "paint/PaintStroke.h"
#include "paint/VPToolPaintBase.h"
#include "paint/VPToolPaintFloodFill.h"
#include "paint/VPToolPaintSelect.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PaintSurfaceData.h"
#include "texproject/PaintingTile.h"

#include <cstring>
#include <map>
#include <memory>

namespace qorv {

namespace {

// Filled when the project shows no channel of its own, as strokes are painted.
constexpr int32_t kPaintFillAlbedo = 2;

// The fill being laid: its target and each tile's latest mask (null: shown as before).
struct PaintFillInProgress {
    LayerProject* project = nullptr;
    uint32_t channel = 0;
    std::unique_ptr<PaintLayerStrokeTarget> target;
    std::map<UDIMTile, SmartReference<TextureResource>> masks;
};

PaintFillInProgress& paintFillInProgress()
{
    static PaintFillInProgress fill;
    return fill;
}

// The fill lays at the painter's opacity (its colour is the painter's too: the brush
// tool's surface colour of the channel).
float paintFillOpacity()
{
    const auto found = VPTool::Prefs.find(VPToolLayerPainter::kType);
    if (found != VPTool::Prefs.end())
        if (const auto* painter = dynamic_cast<const VPToolPaintBase::PaintSettings*>(found->second.get()))
            return strokeOpacity(painter->brush);
    return strokeOpacity(VPToolPaintBase::PaintSettings().brush);
}

// Starts a fill's target on the edited paint layer; false (logged) when there is none.
bool paintFillBegin(LayerProject& project, PaintFillInProgress& fill)
{
    auto* paint = dynamic_cast<EffectPaint*>(LayerUtil::getEditorEffect());
    if (!paint) {
        Log::warning("Flood fill: the edited layer of \"%s\" is not a paint layer; nothing is filled",
                     project.name.c_str());
        return false;
    }
    int32_t channel = LayerUtil::getDisplayChannel(-1);
    if (channel < 0 || uint32_t(channel) >= EffectPaint::kChannels)
        channel = kPaintFillAlbedo;
    fill.project = &project;
    fill.channel = uint32_t(channel);
    fill.target = std::make_unique<PaintLayerStrokeTarget>(SmartReference<EffectPaint>(paint), fill.channel,
                                                           paintStrokeColour(*paint, fill.channel),
                                                           paintFillOpacity());
    fill.masks.clear();
    return true;
}

// Ends every tile of the fill: laying the last mask once more with the end mark keeps
// it and drops the tile's hold on its pre-fill texture; a tile no longer reached shows
// that texture again. False when a tile could not keep its mask.
bool paintFillEnd(PaintFillInProgress& fill)
{
    bool laid = true;
    for (const auto& [tile, mask] : fill.masks)
        laid = fill.target->compositeMask(tile, mask ? &mask->getTexture() : nullptr, true) && laid;
    fill.target.reset();
    fill.masks.clear();
    fill.project = nullptr;
    return laid;
}

void paintFillShow(LayerProject& project, uint32_t channel, bool full)
{
    project.contentChanged(ChannelBitmask(1u << channel));
    project.recomposite(full, "Flood fill");
}

// Transparent pixels for a tile the layer has not painted: uniform, so a fill reaches
// across all of it.
SmartReference<TextureResource> paintFillClearTile(uint32_t width, uint32_t height, uint32_t udim)
{
    SmartReference<Image> pixels = Image::create(ImageDesc(width, height, ImageFormat::BGRA8), "unpainted tile");
    if (!pixels)
        return SmartReference<TextureResource>();
    std::memset(pixels->getData(), 0, size_t(pixels->getDataSize()));
    const rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(width, height, false, false);
    return TextureResource::create(desc, pixels, 0, udim);
}

}  // namespace

SmartReference<TextureResourceSet> currentPaintLayerSource(LayerProject& project, int32_t channel, const UDIMTile&)
{
    EffectRasterized* layer = LayerUtil::asRasterizedEffect(LayerUtil::getEditorEffect());
    if (!layer || channel < 0 || uint32_t(channel) >= EffectPaint::kChannels)
        return SmartReference<TextureResourceSet>();
    SmartReference<TextureResourceSet> set = TextureResourceSet::create();
    for (const PaintingTile& tile : project.getPaintingTiles()) {
        if (!tile.active)
            continue;
        const uint32_t udim = udimNumber(tile.tile);
        SmartReference<TextureResource> pixels;
        if (PaintSurfaceData* surface = layer->getSurfaceOrNull(uint32_t(channel), tile.tile)) {
            // The comparison reads whole textures; a sparse surface is made whole, as a
            // stroke would.
            if (surface->hasSparseArray())
                surface->desparsify(uint32_t(channel), tile.tile);
            if (!surface->buffer)
                surface->reloadFromCPU();
            pixels = surface->buffer;
        }
        if (!pixels) {
            // At the size the layer is painted, as its surfaces are.
            const PaintingTile painted = paintLayerTileAtPaintSize(project, tile, channel);
            pixels = paintFillClearTile(painted.width, painted.height, udim);
        }
        if (pixels)
            set->setEntry(pixels, udim);
    }
    return set->getEntries().empty() ? SmartReference<TextureResourceSet>() : set;
}

void applyPaintLayerFillMask(LayerProject& project, const UDIMTile& tile, const SmartReference<TextureResource>& mask,
                             bool updateOutputs)
{
    PaintFillInProgress& fill = paintFillInProgress();
    // A fill left open on another project keeps what it laid.
    if (fill.target && fill.project != &project)
        paintFillEnd(fill);
    if (!fill.target && !paintFillBegin(project, fill))
        return;
    if (!fill.target->compositeMask(tile, mask ? &mask->getTexture() : nullptr, false))
        return;
    fill.masks[tile] = mask;
    paintFillShow(project, fill.channel, updateOutputs);
}

void finishPaintLayerFill(LayerProject& project, const std::vector<UDIMTile>&)
{
    PaintFillInProgress& fill = paintFillInProgress();
    if (!fill.target)
        return;
    const bool ours = fill.project == &project;
    const uint32_t channel = fill.channel;
    if (!paintFillEnd(fill))
        Log::error("Flood fill: some tiles of \"%s\" could not keep the fill", project.name.c_str());
    if (ours)
        paintFillShow(project, channel, true);
}

bool paintLayerFillOpen() { return paintFillInProgress().target != nullptr; }

void paintLayerSelectionIntoMask(LayerProject& project, Layer& mask, float value)
{
    auto* paint = dynamic_cast<EffectPaint*>(mask.effect.get());
    if (!paint)
        return;
    constexpr uint32_t kMaskChannel = 0;
    PaintLayerStrokeTarget target(SmartReference<EffectPaint>(paint), kMaskChannel, vec4(value, value, value, 1.0f),
                                  1.0f);
    bool laid = true;
    for (const PaintingTile& tile : project.getPaintingTiles())
        if (TextureResource* selection = project.getPixelSelection(tile.tile))
            laid = target.compositeMask(tile.tile, &selection->getTexture(), true) && laid;
    if (!laid)
        Log::error("Add Mask: the pixel selection of \"%s\" could not be laid into the new mask everywhere",
                   project.name.c_str());
    project.contentChanged(ChannelBitmask(1u << kMaskChannel));
}

void registerPaintLayerFill()
{
    LayerProject::selectionIntoMask = &paintLayerSelectionIntoMask;
    VPToolPaintFloodFill::ApplyMaskHook = &applyPaintLayerFillMask;
    VPToolPaintFloodFill::FinishHook = &finishPaintLayerFill;
    VPToolPaintWand::CurrentLayerSourceHook = &currentPaintLayerSource;
}

}  // namespace qorv
