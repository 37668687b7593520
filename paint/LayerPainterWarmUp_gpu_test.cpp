// On the device: the engine's warm-up over what a press would paint. A Tube brush over a
// paint layer has its fill program built; any target has the current viewport's pixel
// sampling run once at (100, 100); without a target nothing runs.
#include "paint/LayerPainter.h"
#include "paint/ToolPalette.h"

#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

using LayerPainterWarmUpGpu = rux::test::GpuTest;

bool gWarmUpPaintLayer = false;
std::vector<vec2> gWarmUpSamples;

TEST_F(LayerPainterWarmUpGpu, ATubeBrushOverAPaintLayerBuildsItsFillAndTheViewportIsSampledOnce)
{
    struct Case {
        const char* what;
        bool heldTarget;  // a stroke's target (none between strokes)
        bool paintLayer;  // a press would paint a visible paint layer
        BrushProjectionMode mode;
        bool tubeBuilt;
        size_t samples;
    };
    const Case cases[] = {
        {"a Tube brush over a paint layer, between strokes", false, true, BrushProjectionMode::Tube, true, 1},
        {"a Tube brush over a held target of no paint layer", true, false, BrushProjectionMode::Tube, false, 1},
        {"a UV brush over a paint layer", false, true, BrushProjectionMode::UV, false, 1},
        {"a Tube brush with nothing to paint", false, false, BrushProjectionMode::Tube, false, 0},
    };
    LayerPainter::PaintTargetHook = [] { return gWarmUpPaintLayer; };
    LayerPainter::ViewportSampleHook = [](float x, float y) { gWarmUpSamples.emplace_back(x, y); };
    for (const Case& c : cases) {
        LayerPainter painter;
        if (c.heldTarget)
            painter.setTarget(64, 64, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
        gWarmUpPaintLayer = c.paintLayer;
        gWarmUpSamples.clear();
        painter.getActiveBrush().projection.projectionMode = uint8_t(c.mode);
        painter.preloadShaderPermutations();
        const StrokeTubePainter* tube = painter.getTubePainter();
        EXPECT_EQ(tube && tube->hasProgram(), c.tubeBuilt) << c.what;
        ASSERT_EQ(gWarmUpSamples.size(), c.samples) << c.what;
        for (const vec2& at : gWarmUpSamples)
            EXPECT_TRUE(at.x == 100.0f && at.y == 100.0f) << c.what;
    }
    LayerPainter::PaintTargetHook = nullptr;
    LayerPainter::ViewportSampleHook = nullptr;
}

ToolPalette* gWarmUpPalette = nullptr;

// The warm-up builds the tube programs the edited palette's stroke will draw with: the
// overlap composite (and its cache pass) where the surface lies along the tube and the
// style asks for the overlap, the draw over the tile's surface for a surface fitted to
// the brush, the plain program elsewhere; nothing is drawn.
TEST_F(LayerPainterWarmUpGpu, ATubeBrushsWarmUpBuildsTheProgramsItsSurfaceAndStyleAskFor)
{
    const struct {
        const char* what;
        Projector::Mode surface;
        bool overlap;
        bool overlapBuilt;
        bool sparseBuilt;
    } cases[] = {
        {"Tile Strip, overlap", Projector::TileStrip, true, true, false},
        {"Fit To Spline, overlap", Projector::FitToSpline, true, true, false},
        {"UV, overlap asked", Projector::UV, true, false, false},
        {"Tile Strip, no overlap", Projector::TileStrip, false, false, false},
        {"Fit To Brush", Projector::FitToBrush, true, false, true},
    };
    LayerPainter::PaintTargetHook = [] { return true; };
    ToolPalette::editedSource = [] { return gWarmUpPalette; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToolPalette palette;
        palette.getSettings().surface.projector.mode = c.surface;
        palette.getSettings().vector.overlap = c.overlap;
        palette.getSettings().brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
        gWarmUpPalette = &palette;
        LayerPainter painter;
        painter.preloadShaderPermutations();
        const StrokeTubePainter* tube = painter.getTubePainter();
        ASSERT_TRUE(tube);
        TubeProgramChoice overlapped, sparse;
        overlapped.overlap = true;
        sparse.sparse = true;
        EXPECT_EQ(tube->hasProgram(overlapped), c.overlapBuilt);
        EXPECT_EQ(tube->hasProgram(sparse), c.sparseBuilt) << "over the tile's surface";
        EXPECT_EQ(tube->hasProgram(), !c.overlapBuilt && !c.sparseBuilt) << "the plain program";
        EXPECT_EQ(tube->lastDraws(), 0) << "nothing drawn";
    }
    gWarmUpPalette = nullptr;
    ToolPalette::editedSource = nullptr;
    LayerPainter::PaintTargetHook = nullptr;
}

}  // namespace
}  // namespace qorv
