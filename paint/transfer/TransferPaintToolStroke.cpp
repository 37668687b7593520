// A transfer stroke's bookkeeping, shared by the clone stamp and smudge: the tiles it may
// paint and those its sticker triangles reached, the brush it took at its start, the
// paint buffers' scale, and what its end gives back.

#include "paint/transfer/TransferPaintTool.h"

#include "paint/BrushEditor.h"
#include "paint/LayerPainter.h"
#include "paint/sticker/StickerBuffer.h"
#include "paint/transfer/PaintStickerStroke.h"
#include "rux/src/TextureDesc.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PaintingTile.h"

#include <algorithm>

namespace qorv {

namespace {

int32_t transferTileMode()
{
    const LayerProject* project = LayerPainter::engine().targetProject();
    return project ? project->options.tmode : LayerProject::kTileModeSingle;
}

}  // namespace

void TransferPaintTool::startStroke()
{
    mStrokePaintTiles.clear();
    mMaxTileSize = 0;
    mUVScaleCopyFactor = 1.0f;
    resetTargetData();
    mBrush = LayerPainter::engine().getActiveBrush();
    getActiveChannelsAndTiles(mStrokeTiles, mStrokeChannels);
    // The stroke paints the edited layer when it is a paint layer; on no other there is
    // nothing to paint.
    const LayerProject* project = LayerPainter::engine().targetProject();
    const EffectRasterized* target = LayerUtil::asRasterizedEffect(LayerUtil::getEditorEffect());
    if (project && target) {
        mStrokeTarget = target;
        // The layer's stroke paints its own channels (the editor's selection, when there is
        // one, keeps only those of them it holds).
        uint32_t channels = 0;
        if (StrokeTargetHook && StrokeTargetHook(channels) == target) {
            const uint32_t selected = mStrokeChannels & channels & kAllChannels;
            mStrokeChannels = selected != 0 ? selected : channels & kAllChannels;
        }
        // Sized by the project's active channel: every channel of a tile shares its UVs,
        // so its texels set the stroke's spacing and its paint buffers' side.
        for (const PaintingTile& tile : project->getPaintingTiles()) {
            if (!tile.active || !mStrokeTiles.count(tile.tile))
                continue;
            mStrokePaintTiles.insert(tile.tile);
            const rux::TextureDesc desc = project->getChannelTextureDesc(project->activeChannel, tile.tile, 2);
            mMaxTileSize = std::max({mMaxTileSize, uint32_t(desc.width), uint32_t(desc.height)});
        }
    }
    computeUVScale();
}

void TransferPaintTool::resetTargetData()
{
    mStrokeTiles.clear();
    mStrokeChannels = 0;
    mStrokeTarget = nullptr;
}

void TransferPaintTool::getActiveChannelsAndTiles(std::set<UDIMTile>& tiles, uint32_t& channels) const
{
    tiles.clear();
    BrushEditor* editor = nullptr;
    uint32_t type = 0;
    getBrushEditor(editor, type);
    if (editor)
        channels = editor->getSelectedChannels().word();
    if (mStrokeTarget) {
        tiles = mStrokeTiles;
        channels = mStrokeChannels;
        return;
    }
    if (const LayerProject* project = LayerPainter::engine().targetProject())
        for (const PaintingTile& tile : project->getPaintingTiles())
            tiles.insert(tile.tile);
}

const EffectRasterized* (*TransferPaintTool::StrokeTargetHook)(uint32_t&) = nullptr;

TextureResource* (*TransferPaintTool::TargetChannelBufferHook)(const EffectRasterized*, const UDIMTile&,
                                                                uint32_t) = nullptr;

TextureResource* TransferPaintTool::getTargetChannelBuffer(const UDIMTile& tile, uint32_t channel) const
{
    return TargetChannelBufferHook && channel < kChannelCount ? TargetChannelBufferHook(mStrokeTarget, tile, channel)
                                                              : nullptr;
}

bool TransferPaintTool::finishStroke()
{
    return requestFinishStroke() && finishStrokeInternal(false);
}

bool TransferPaintTool::finishStrokeInternal(bool)
{
    // The target hashes of a tile the stroke never reached go back to the offset basis
    // (which no hash takes in practice): the next look at the tile does not find the
    // layer there as its stack was last made from.
    std::set<UDIMTile> tiles;
    uint32_t channels = mStrokeChannels;
    getActiveChannelsAndTiles(tiles, channels);
    for (const UDIMTile& tile : tiles)
        if (!mStrokeTouchedTiles.count(tile))
            for (std::map<UDIMTile, uint64_t>& hashes : mTileTargetHashes) {
                const auto found = hashes.find(tile);
                if (found != hashes.end())
                    found->second = kFnvOffset;
            }
    mStrokePaintTiles.clear();
    mStrokeTouchedTiles.clear();
    mLastStickerBuffer = SmartReference<StickerBuffer>();
    startRunning(false);
    LayerPainter::engine().clearTransferPaintTool();
    deleteChannelStackSets();
    deallocateSourceBuffers();
    deallocateDestBuffers();
    resetTargetData();
    mMeshUVIslandIds.clear();
    return true;
}

void TransferPaintTool::deallocatePaintBuffers()
{
    deleteChannelStackSets();
    deallocateSourceBuffers();
    deallocateDestBuffers();
    deleteChannelCompositeTextures();
    deleteStrokeAlphaChannelSet();
}

void TransferPaintTool::deleteChannelStackSets()
{
    for (SmartReference<TextureResourceSet>& set : mStackSets)
        set = SmartReference<TextureResourceSet>();
    mStackShape = {-1, -1};
}

void TransferPaintTool::deleteChannelCompositeTextures()
{
    for (uint32_t c = 0; c < kChannelCount; ++c)
        destroyChannelCompositeTextures(c);
}

void TransferPaintTool::addTri(PaintStickerStroke*, TransferUVTri& tri)
{
    addTriTiles(tri, transferTileMode(), tri.tile, mStrokePaintTiles, mStrokeTouchedTiles);
}

bool TransferPaintTool::mustHandleBorders(SplotType side) const
{
    const PaintStickerStroke* stroke = getPaintStickerStroke(side);
    return stroke && mustHandleBorders(stroke->mTileIslands);
}

UDIMTile TransferPaintTool::getUniqueTile(SplotType side) const
{
    const PaintStickerStroke* stroke = getPaintStickerStroke(side);
    return stroke ? getUniqueTile(stroke->mTileIslands) : UDIMTile::npos;
}

void TransferPaintTool::setTexturesSize(rux::TextureDesc& desc, bool withCopyFactor) const
{
    const uint32_t side = texturesSide(mMaxTileSize, mTextureScale, withCopyFactor ? mUVScaleCopyFactor : 1.0f);
    desc.width = side;
    desc.height = side;
}

void TransferPaintTool::getBrushScales(float& radius, float& hardness) const
{
    radius = mBrush.value(BrushSlot::Size) * LayerPainter::engine().getTotalScaleFactor() * 0.5f;
    hardness = mBrush.value(BrushSlot::Hardness);
}

void TransferPaintTool::computeUVScale()
{
    float radius = 0.0f, hardness = 0.0f;
    getBrushScales(radius, hardness);
    mTextureScale = computeUVScale(radius, mSceneScale, hardness);
}

}  // namespace qorv
