// The transfer tool's per-tick painting: whether the tick paints at all, and the order in
// which each splot's stickers are made and drawn (the tools fill in each step); and how
// the engine's paint programs of the tool's sticker passes are made.

#include "paint/transfer/TransferPaintTool.h"

#include "paint/GPUSplot.h"
#include "paint/LayerPainter.h"
#include "paint/PaintStroke.h"
#include "render/ToolState.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "texproject/PaintingTile.h"

#include <string>
#include <vector>

namespace qorv {

// update() compares this with the type the brush editor reports, so a tick paints only while the
// two agree.
uint32_t TransferPaintTool::getTransferPaintToolType() { return VPTool::mLastActiveToolType; }

void TransferPaintTool::update(PaintStroke& stroke, const SubMeshes& subMeshes, const Tiles& tiles, bool multiTile)
{
    // Both locals start empty, so a lookup that leaves them alone leads to the freeing branch
    // below.
    BrushEditor* editor = nullptr;
    uint32_t type = 0;
    getBrushEditor(editor, type);
    // Failing any one condition frees the paint buffers on that same tick. The result of
    // paintRangeSplots() is not passed on.
    if (LayerPainter::engine().targetProject() && editor && mStrokeTarget && type == getTransferPaintToolType())
        paintRangeSplots(stroke, subMeshes, tiles, multiTile);
    else
        deallocatePaintBuffers();
}

namespace {

// The splots' passes leave no output of theirs bound.
void transferUnbindOutput()
{
    // Asks first, so nothing is set when no output is bound.
    if (rux::Render::getOutput())
        rux::Render::setOutput(nullptr);
}

}  // namespace

namespace {

// Where the transfer tools' splots are laid out: the tile every place of a sticker's
// square lies in.
PaintingTile transferSplotTile() { return PaintingTile(PaintingTileDesc(), false, nullptr); }

}  // namespace

// Returns true with out untouched when there is nothing to paint, and false only when the engine
// was asked and gave no splots. A caller must therefore not take true to mean that out was filled.
bool TransferPaintTool::generateSplots(PaintStroke& stroke, const Tiles& tiles, std::vector<GPUSplot>& out)
{
    const LayerPainter& engine = LayerPainter::engine();
    if (!engine.targetProject() || tiles.empty() || (mStrokeChannels & kAllChannels) == 0)
        return true;
    out = engine.generateGPUPoints(transferSplotTile(), stroke.newPoints, stroke, stroke.paintedPoints.empty(),
                                   engine.isSmudgeToolRunning());
    return !out.empty();
}

// Works on a local stroke set up from mBrush, so the running stroke's points play no part. It
// passes a fixed true where generateSplots() tests paintedPoints, and an empty result counts as
// failure.
bool TransferPaintTool::initializeSplot(bool fromTransfer, std::vector<GPUSplot>& out)
{
    const LayerPainter& engine = LayerPainter::engine();
    PaintStroke stroke;
    engine.initializePaintStroke(mBrush, fromTransfer, stroke, false);
    out = engine.generateGPUPoints(transferSplotTile(), stroke.newPoints, stroke, true, engine.isSmudgeToolRunning());
    return !out.empty();
}

bool TransferPaintTool::paintSplots(PaintStroke&, std::vector<GPUSplot>& splots, const SubMeshes& subMeshes,
                                    const Tiles& tiles, bool multiTile)
{
    for (size_t i = 0; i < splots.size(); ++i) {
        startPaintSplotSticker(splots, i);
        bool skip = false;
        // A failure ends the batch: earlier splots stay painted, later ones are not started, and
        // this one gets no end step.
        if (!generateSplotStickers(subMeshes, splots, i, skip)) {
            transferUnbindOutput();
            return false;
        }
        // A skipped splot has had its start step but gets no end step, so a tool cannot count on
        // endPaintSplotSticker() to undo what the start did.
        if (skip)
            continue;
        paintSrcSplotSticker(subMeshes, splots, i, tiles);
        paintDestSplotSticker(splots[i], tiles, multiTile);
        endPaintSplotSticker(splots, i, tiles, multiTile);
    }
    transferUnbindOutput();
    return true;
}

void TransferPaintTool::paintDestSplotSticker(GPUSplot& splot, const Tiles& tiles, bool multiTile)
{
    // The stroke's tiles filter the list only for several tiles with a stroke target; otherwise
    // every tile is painted. resetTargetData() empties mStrokeTiles along with the target, so
    // filtering without one could drop them all.
    for (const PaintingTile& tile : tiles)
        if (!multiTile || !mStrokeTarget || mStrokeTiles.count(tile.tile))
            paintDestSplotStickerTile(splot, tile);
}

void TransferPaintTool::setupPaintShader(uint32_t& flags, std::string& vertex, std::string& fragment,
                                         ShaderResourceDesc& desc) const
{
    const uint32_t source = getShaderMaskMode(), destination = getDestShaderMaskMode();
    // Flags that match neither side leave the program names and desc as they came.
    if ((flags & source) == 0 && (flags & destination) == 0)
        return;
    vertex = "data/shader/paint/transferstickerpaint.vert";
    if ((flags & source) != 0) {
        fragment = "data/shader/paint/transferpainttoolsrc.frag";
        desc.defines.emplace_back(getSrcGlobalDefine());
        std::vector<std::string> debugging;
        setDebugGlobalDefine(debugging);
        for (const std::string& define : debugging)
            desc.defines.emplace_back(define.c_str());
    }
    // Not an else: if both masks match, the destination's fragment program replaces the source's,
    // while the defines of both stay.
    if ((flags & destination) != 0) {
        fragment = "data/shader/paint/transferpainttooldest.frag";
        desc.defines.emplace_back(getDestGlobalDefine());
    }
    // Regeneration stops here, so NEED_UVUP and SRC_BORDERS are left out even when their flags are
    // set.
    if ((flags & kPaintRegenerateFlag) != 0) {
        desc.defines.emplace_back("TRANSFER_REGENERATE");
        return;
    }
    if ((flags & kPaintUpRotationFlag) != 0)
        desc.defines.emplace_back("NEED_UVUP");
    if ((flags & kPaintBordersFlag) != 0)
        desc.defines.emplace_back("SRC_BORDERS");
}

}  // namespace qorv
