// Tube strokes: the stroke's dabs become one spline path per symmetric copy, discretized
// into segment records per tile, and the whole tube is laid straight into the layer's
// channel targets on every run (no stroke buffer, no batches, no precomposite).
#include "paint/LayerPainter.h"

#include "core/Log.h"
#include "image/texture/TextureResource.h"
#include "paint/StrokeSymmetry.h"
#include "paint/StrokeTube.h"
#include "paint/StrokeTubePaint.h"
#include "paint/ToolPalette.h"
#include "paint/VectorSettings.h"
#include "spline/DiscretizedSpline.h"
#include "spline/SplineBase.h"
#include "texproject/GBuffer.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// The tiles the dabs (each copy of them) land in.
std::set<UDIMTile> tubeDabTiles(const LayerPainter& painter, const std::vector<StrokePoint>& dabs, float reach)
{
    std::set<UDIMTile> tiles;
    for (const StrokePoint& dab : dabs) {
        const float u = dab.uvPosition.x, v = dab.uvPosition.y;
        // Dab UVs come from mesh data: a NaN or a far-off value names no tile.
        if (!std::isfinite(u) || !std::isfinite(v) || std::fabs(u) > 100.0f || std::fabs(v) > 100.0f)
            continue;
        // With a texture set per material a dab on a sub-mesh lands in its material's tile.
        if (!painter.tileMeshes().empty() && dab.subMesh) {
            for (const auto& [tile, subs] : painter.tileMeshes())
                if (std::find(subs.begin(), subs.end(), dab.subMesh) != subs.end())
                    tiles.insert(tile);
            continue;
        }
        // A tube near a tile's border lays its edge past it into the tile beyond.
        for (const auto& [tile, place] : painter.dabLandings(u, v, reach))
            tiles.insert(tile);
    }
    return tiles;
}

}  // namespace

TubeProgramChoice LayerPainter::tubeProgramChoice(const Brush& brush) const
{
    TubeProgramChoice choice;
    choice.stencil = brush.stencil.enabled && brush.stencil.texture && mHasScreenView;
    choice.perCopy = brush.symmetry.enabled && brush.symmetry.getCount() > 1;
    // The overlap composite runs where the tool's surface lies along the tube and the
    // tool asks for it, as the stroke's style gives it.
    if (const ToolPalette* palette = ToolPalette::edited()) {
        const PaintToolSettings& settings = palette->getSettings();
        const VectorSettings& vector = settings.vector;
        const int32_t method = int32_t(settings.surface.projector.mode);
        const TubeFillOptions options = tubeFillOptions(method, vector.overlap, vector.alignMask ? 1 : 0);
        choice.overlap = options.overlapComposite;
        choice.contour = std::isfinite(vector.contourAmplitude) && vector.contourAmplitude != 0.0f;
        choice.alphaLookup = vector.maskEnabled && vector.alphaMask && vector.alphaMask->getTexture().valid(false);
        choice.projectedMask = options.projectedMaskOff == 0;
        choice.tileStrip = method == TubeProjection::TileStrip;
        choice.uvProjection = method == TubeProjection::UV;
        // A surface fitted to the brush is laid over the tile's surface, block by block.
        choice.sparse = method == TubeProjection::FitToBrush;
    }
    return choice;
}

const rux::Texture* LayerPainter::tubeSurfacePositions(const UDIMTile& tile) const
{
    const LayerProject* project = targetProject() ? targetProject() : LayerProject::selected;
    GBuffer* gbuffer = project ? project->linkedMeshes.getGBuffer(tile) : nullptr;
    if (!gbuffer || mTileWidth <= 0 || mTileHeight <= 0)
        return nullptr;
    // The level of the painted size, else the full one (read scaled to the target).
    const uint32_t w = uint32_t(mTileWidth), h = uint32_t(mTileHeight);
    const uint32_t level = gbuffer->hasValidLevel(w, h) ? gbuffer->getLevel(w, h) : 0;
    rux::Texture* positions = gbuffer->getPositionTexture(level);
    return positions && positions->valid(false) ? positions : nullptr;
}

std::set<int32_t> LayerPainter::paintAndCompositeTube(PaintStroke& stroke, bool preload)
{
    if (!mTubePainter)
        mTubePainter = std::make_unique<StrokeTubePainter>();
    if (preload) {
        commitTubePoints(stroke, true);
        mTubePainter->preload(tubeProgramChoice(getSelectedBrush()));
        if (TubeFillWarmUpHook)
            TubeFillWarmUpHook();
        return {};
    }
    if (!commitTubePoints(stroke, false) || !mTubeSink || mTileWidth <= 0)
        return {};
    const Brush& brush = stroke.brush;
    // Dabs are walked in UV; the tube lies on the surface, where a dab spans the world
    // length the meshes' texel density gives its UV radius.
    std::vector<StrokePoint> dabs;
    dabs.reserve(stroke.paintedPoints.size());
    for (const StrokePoint& dab : stroke.paintedPoints) {
        if (!(dab.radius > 0.0f) || !std::isfinite(dab.radius))
            continue;
        StrokePoint measured = dab;
        measured.radius = dab.radius * m3DScaleFactor;
        dabs.push_back(measured);
    }
    if (dabs.empty())
        return {};
    const float width = tubeWidth(brush.value(BrushSlot::Size), m3DScaleFactor);
    DiscretizedSpline spline;
    DiscretizedSpline::BuildParams params;
    params.width = width > 0.0f ? width : 2.0f * dabs.front().radius;
    // The tube's half width in UV, as its dabs' radii are.
    const float halfWidthUV = m3DScaleFactor > 0.0f ? 0.5f * params.width / m3DScaleFactor : 0.0f;
    std::set<UDIMTile> tiles =
        tubeDabTiles(*this, symmetricStrokePoints(dabs, brush.symmetry), halfWidthUV * kDabReach);
    params.useLookup = false;
    uint32_t w = 0, h = 0;
    tubeResolution({vec2(float(mTileWidth), float(mTileHeight))}, w, h);
    params.tileWidth = w;
    params.tileHeight = h;
    for (const UDIMTile& tile : tiles)
        params.tiles.push_back({tile, 0});
    applyTubeLayout(mTubeLayout, params);
    buildTubePaths(dabs, brush.symmetry, params.width, params, spline, false);
    // A tile strip's random picks are the stroke's own (the paths are built without it).
    SplineBase seeds;
    if (params.tileStripMode) {
        tubeTileStripSeeds(seeds, stroke.startSeed, brush.symmetry.enabled ? brush.symmetry.getCount() : 1);
        params.spline = &seeds;
    }
    spline.buildSegmentLookup(params, nullptr);

    const std::vector<PaintMeshDraw> allDraws = meshDraws();
    for (const UDIMTile& tile : tiles) {
        // With a texture set per material a tile paints its own material's sub-meshes.
        const auto own = mTileMeshes.find(tile);
        std::vector<PaintMeshDraw> draws;
        for (const PaintMeshDraw& d : allDraws)
            if (own == mTileMeshes.end() ||
                std::find(own->second.begin(), own->second.end(), d.subMesh) != own->second.end())
                draws.push_back(d);
        const bool meshCells = own != mTileMeshes.end();
        const auto found = spline.getTileData().find(tile);
        // A tile without records on the device has nothing of the tube.
        if (found == spline.getTileData().end() || !found->second.segmentBuffer.valid(false))
            continue;
        const DiscretizedSpline::TileData& records = found->second;
        const float halfWidth = params.width * 0.5f;
        // Built once for the tile's channels: each texel then walks only the records near it.
        rux::Buffer lookup;
        bool lookupPacked = false;
        makeTubeSegmentLookup(records, halfWidth,
                              tubeSegmentLookupReach(m3DScaleFactor, uint32_t(std::min(mTileWidth, mTileHeight))), lookup,
                              lookupPacked);
        // A surface fitted to the brush is laid over the tile's surface (the world
        // position of each texel) rather than over the meshes.
        const rux::Texture* surface = mFitToBrush ? tubeSurfacePositions(tile) : nullptr;
        // The tile's pipe overlap cache, filled at the first channel that overlaps and
        // read by every one after it.
        bool cacheAsked = false;
        const rux::Buffer* overlapCache = nullptr;
        const TubeDraw draw = [&](rux::Texture& target, const rux::Texture* before, const TubeFill& fill) {
            const bool everyCell = !paintsOnlyItsCell(tile);
            // The stencil lies over the view the stroke was painted from; in the
            // viewport each symmetric copy reads it through that view with the copy's
            // transform undone, so every copy lets paint through where it lies over
            // the brush.
            TubeFill laid = fill;
            laid.deformation = params.deformation;
            laid.segmentLookup = lookup.valid(false) ? &lookup : nullptr;
            laid.segmentLookupPacked = lookupPacked;
            if (params.tileStripMode) {
                laid.tileSequence = &spline.getTileSequenceBuffer();
                laid.tileSequenceWords = uint32_t(spline.getTileSequenceWords().size());
            }
            laid.spline = &seeds;
            laid.paintingCanvas = !paintingInViewport();
            laid.stencil = &brush.stencil;
            laid.hasStencilView = mHasScreenView;
            // The canvas's view shows the whole UV: the tile's texels lie in its cell.
            matrix cell;
            if (laid.paintingCanvas)
                cell.translate(float(tile.u), float(tile.v), 0.0f);
            laid.stencilView = mScreenViewProjection.mul44(cell);
            // The project's pixel selection holds the tube as it holds dab strokes.
            if (TextureResource* selected = getSelectionBuffer(tile))
                laid.selection = &selected->getTexture();
            else if (const LayerProject* project = selectionProject())
                laid.selectedElsewhere = project->hasPixelSelection();
            const int copies = brush.symmetry.enabled ? std::max(1, brush.symmetry.getCount()) : 1;
            if (mHasScreenView && copies > 1)
                for (int c = 0; c < std::min(copies, kMaxTubeCopies); ++c)
                    laid.copyStencilViews.push_back(
                        symmetryStencilView(mScreenViewProjection, brush.symmetry, c).mul44(cell));
            if (laid.overlap && !cacheAsked) {
                cacheAsked = true;
                rux::Buffer* cache = spline.getPipeOverlapCache(tile, false, true);
                if (cache && mTubePainter->fillOverlapCache(*cache, draws, records, halfWidth, laid.segmentLookup,
                                                            laid.segmentLookupPacked, tile.u, tile.v, everyCell, meshCells,
                                                            target.getDesc().width, target.getDesc().height))
                    overlapCache = cache;
            }
            laid.overlapCache = laid.overlap ? overlapCache : nullptr;
            if (laid.laysContent() && laid.contentAlong)
                laid.surfacePositions = surface;
            return mTubePainter->paintTube(target, before, draws, records, halfWidth, laid, tile.u, tile.v, everyCell,
                                           meshCells);
        };
        if (mTubeSink(tile, mTileWidth, mTileHeight, draw, false))
            mTubeTiles.insert(tile);
        else
            ++mFailedComposites;
    }
    return {};
}

void LayerPainter::finishTube()
{
    paintAndCompositeTube(mPaintStroke, false);
    for (const UDIMTile& tile : mTubeTiles)
        if (!mTubeSink(tile, mTileWidth, mTileHeight, TubeDraw(), true))
            ++mFailedComposites;
}

}  // namespace qorv
