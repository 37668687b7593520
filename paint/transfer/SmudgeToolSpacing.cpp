// The smudge tool's running state, its dab spacing, the texel ratios its stickers keep,
// the stroke alpha's scope and blend, and the passes a splot's result takes into the
// stacks.
#include "paint/transfer/SmudgeTool.h"

#include "paint/LayerPainter.h"
#include "paint/SmudgeSpacing.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"
#include "texproject/UDIMLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

// A call with start false changes nothing, and neither does a start while the engine has no target
// project. Only a start with a project registers this tool's type as the engine's transfer paint
// tool.
void SmudgeTool::startRunning(bool start)
{
    if (!start)
        return;
    LayerPainter& engine = LayerPainter::engine();
    if (engine.targetProject())
        engine.setTransferPaintTool(kType);
}

// Either leftover strokes or leftover tiles are enough to force the finish, and it has to come
// before the base class takes the new scene scale, while the state the strokes refer to is still
// in place.
void SmudgeTool::prep3DSceneObject(float sceneScale)
{
    // Its splots name sub-meshes the new scene state may have dropped.
    if (!mStrokes.empty() || !mTiles.empty())
        forceFinishStroke(nullptr);
    TransferPaintTool::prep3DSceneObject(sceneScale);
}

// Pure form of the calculation: everything it needs arrives in the inputs, so it can run without
// an engine or a project. The result is one over a count of texels, taken from the first source
// that applies: the buffers, the destination's single island range, or the densest island ratio.
float SmudgeTool::computeSpacing(const SpacingInputs& in)
{
    const float texels = float(in.maxTileSize) * in.textureScale;
    // With a 1024 tile at scale 0.25 this is 1/256. A zero or non-finite size would give a useless
    // quotient, so it falls back to 1.
    float spacing = texels > 0.0f && std::isfinite(texels) ? 1.0f / texels : 1.0f;
    if (!in.paintedBefore || !in.hasTarget)
        return spacing;
    // A side of 0 means the tile is not being painted; a missing callback reads the same way for
    // each tile.
    const auto side = [&in](const UDIMTile& tile) { return in.tileSide ? in.tileSide(tile) : 0.0f; };
    // Applies only when the destination covers exactly one tile with exactly one island range. If
    // that tile has no side, control falls through to the ratios below instead of returning.
    if (in.islands && in.islands->size() == 1 && in.islands->begin()->second.ranges.size() == 1) {
        const UDIMTile& tile = in.islands->begin()->first;
        const vec4& range = in.islands->begin()->second.ranges.begin()->second;
        // The range's longer extent counts. A 0.2 by 0.05 range on a 1024 tile spans 204.8 texels,
        // so the spacing becomes 1/204.8, and the buffer texel is not applied as a floor here.
        const float across = side(tile) * std::max(range.z, range.w);
        if (side(tile) > 0.0f) {
            // A range of no size leaves the texel spacing.
            if (across > 0.0f && std::isfinite(across))
                spacing = 1.0f / across;
            return spacing;
        }
    }
    if (!in.ratios || in.ratios->empty())
        return spacing;
    // Starting at 1 caps the result. Tiles without a side give 0 texels and are skipped, so if
    // none qualifies the spacing ends up at least 1, not at the buffer texel.
    float e = 1.0f;
    for (const auto& [tile, islands] : *in.ratios) {
        const float s = side(tile);
        for (const auto& [island, ratio] : islands) {
            // Texels under the dab's diameter. Radius 0.1, ratio 2 and side 1024 give 409.6, hence
            // about 0.0024; the smallest such value, from the densest island, wins.
            const float texelsAcross = 2.0f * in.radius * ratio * s;
            if (texelsAcross > 0.0f && std::isfinite(texelsAcross))
                e = std::min(e, 1.0f / texelsAcross);
        }
    }
    // The buffer texel is the lower limit: 0.0024 against 1/256 (about 0.0039) yields 1/256.
    return std::max(spacing, e);
}

// Gathers the inputs for the current stroke copy and stores the result in its mSpacing, which
// getSpacing() later reads. Without a current copy nothing is written.
void SmudgeTool::computeSpacing()
{
    if (mCurrentStroke >= mStrokes.size())
        return;
    SmudgeStroke& copy = mStrokes[mCurrentStroke];
    const SmudgeStickerStroke& destination = copy.destination();
    const LayerProject* project = LayerPainter::engine().targetProject();
    SpacingInputs in;
    in.maxTileSize = mMaxTileSize;
    in.textureScale = mTextureScale;
    in.paintedBefore = copy.mPaintedCount > 0;
    in.hasTarget = project && mStrokeTarget;
    // These point into the stroke copy itself, so they hold only as long as the copy stays put,
    // which covers the call below.
    in.islands = &destination.mTileIslands;
    in.ratios = &destination.mIslandTexelRatios;
    in.radius = destination.mRadius;
    // Gives the longer side of the active channel's texture for a tile, but only if the stroke has
    // touched the tile and the project lists it as active; otherwise 0, which the calculation
    // treats as not painted.
    in.tileSide = [this, project](const UDIMTile& tile) {
        if (!project || !mStrokeTiles.count(tile))
            return 0.0f;
        for (const PaintingTile& painting : project->getPaintingTiles())
            if (painting.active && painting.tile == tile) {
                const rux::TextureDesc desc = project->getChannelTextureDesc(project->activeChannel, tile, 2);
                return float(std::max(desc.width, desc.height));
            }
        return 0.0f;
    };
    copy.mSpacing = computeSpacing(in);
}

// All copies share one step, so the finest spacing decides. The start value keeps it at 1 or less,
// and gives 1 when there are no strokes.
float SmudgeTool::getSpacing() const
{
    float spacing = 1.0f;
    for (const SmudgeStroke& copy : mStrokes)
        spacing = std::min(spacing, copy.mSpacing);
    return spacing;
}

// Spacing and flow are overwritten even when stroke is null; only the scale reset and the dab
// count need a stroke. The count takes the spacing just computed, so it must come after it.
void SmudgeTool::updateSpacing(PaintStroke* stroke, float& spacing, float& flow, const MetaSplot&)
{
    spacing = getSpacing();
    flow = 1.0f;
    if (!stroke)
        return;
    stroke->spacingScale = 1.0f;
    countTransferDab(*stroke, spacing);
}

// The base class handles the triangle first and unconditionally. The texel ratio is extra,
// recorded only for a smudge sticker with a project and a stroke target.
void SmudgeTool::addTri(PaintStickerStroke* stroke, TransferUVTri& tri)
{
    TransferPaintTool::addTri(stroke, tri);
    auto* sticker = dynamic_cast<SmudgeStickerStroke*>(stroke);
    if (!sticker || !LayerPainter::engine().targetProject() || !mStrokeTarget)
        return;
    // A triangle without an assigned tile is placed by its first vertex's mesh UV.
    const UDIMTile tile =
        tri.tile != UDIMTile::npos ? tri.tile : UDIMLayout::convertUVToUDIM(tri.meshUV[0].x, tri.meshUV[0].y);
    // Tiles outside the stroke's set must not contribute a ratio.
    if (!mStrokeTiles.count(tile))
        return;
    sticker->recordTexelRatio(tri, tile, uint32_t(getUVIslandId(stroke, tri.triangle)));
}

// The bounds check makes this false when there is no current stroke, so both blend getters below
// then return the ordinary blend state.
bool SmudgeTool::isStrokeAlphaScope() const
{
    return mCurrentStroke < mStrokes.size() && mStrokes[mCurrentStroke].mStrokeAlphaScope;
}

rux::BlendStateDesc SmudgeTool::mergeBlend() { return TransferStickerComposite::accumulateBlend(); }

// Shares its choice with getPaintStickerBlend(); change both together, or the sticker and its
// composite would blend differently within one stroke.
const rux::BlendStateDesc& SmudgeTool::getCopyToFullChannelCompositeBlend() const
{
    return isStrokeAlphaScope() ? mMergeBlend : mBlendState;
}

const rux::BlendStateDesc& SmudgeTool::getPaintStickerBlend() const
{
    return isStrokeAlphaScope() ? mMergeBlend : mBlendState;
}

// Builds one pass per tile and island that a splot's result must reach, in the order of the given
// tiles. Restricted to the UV island, a known tile lacking ownIsland adds no pass.
std::vector<SmudgeTool::StackPass> SmudgeTool::stackCompositePasses(const TileIslands& destination,
                                                                     const std::vector<UDIMTile>& tiles,
                                                                     int32_t smudgeOver, int32_t ownIsland)
{
    std::vector<StackPass> passes;
    for (const UDIMTile& tile : tiles) {
        const auto found = destination.find(tile);
        // Without ranges there is no island to match, so the tile gets a single pass marked -1
        // whatever the smudgeOver mode.
        if (found == destination.end() || found->second.ranges.empty()) {
            passes.push_back(StackPass{tile, -1});
            continue;
        }
        for (const auto& [island, range] : found->second.ranges)
            if (smudgeOver != SmudgeOverUVIsland || island == ownIsland)
                passes.push_back(StackPass{tile, island});
    }
    return passes;
}

}  // namespace qorv
