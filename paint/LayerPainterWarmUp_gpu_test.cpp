// On the device: the engine's warm-up over what a press would paint. A Tube brush over a
// paint layer has its fill program built; any target has the current viewport's pixel
// sampling run once at (100, 100); without a target nothing runs.
#include "paint/LayerPainter.h"
#include "paint/ToolPalette.h"
#include "image/texture/TextureResource.h"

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

// The warm-up builds the tube program the edited palette's stroke will draw with: the
// overlap composite (and its cache pass) where the surface lies along the tube and the
// style asks for the overlap, the draw over the tile's surface for a surface fitted to
// the brush, the profile where its amplitude is not 0, the mask over the tile unless it
// is aligned (or the surface lies along the tube), the tile strip and the UV layout for
// those surfaces; that program alone, and nothing is drawn.
TEST_F(LayerPainterWarmUpGpu, ATubeBrushsWarmUpBuildsTheProgramsItsSurfaceAndStyleAskFor)
{
    const struct {
        const char* what;
        Projector::Mode surface;
        bool overlap;
        float contour;
        bool alignMask;
        TubeProgramChoice built;
    } cases[] = {
        {"Tile Strip, overlap", Projector::TileStrip, true, 1.0f, true,
         {.contour = true, .tileStrip = true, .overlap = true}},
        {"Fit To Spline, overlap, no profile", Projector::FitToSpline, true, 0.0f, true, {.overlap = true}},
        {"UV, overlap asked", Projector::UV, true, 1.0f, true, {.contour = true, .uvProjection = true}},
        {"UV, mask not aligned", Projector::UV, false, 0.0f, false, {.projectedMask = true, .uvProjection = true}},
        {"Tile Strip, no overlap", Projector::TileStrip, false, 0.0f, false, {.tileStrip = true}},
        {"Tri-Planar, mask not aligned", Projector::TriPlanar, false, 0.0f, false, {.projectedMask = true}},
        {"Fit To Brush", Projector::FitToBrush, true, 0.0f, true, {.sparse = true}},
    };
    LayerPainter::PaintTargetHook = [] { return true; };
    ToolPalette::editedSource = [] { return gWarmUpPalette; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToolPalette palette;
        palette.getSettings().surface.projector.mode = c.surface;
        palette.getSettings().vector.overlap = c.overlap;
        palette.getSettings().vector.contourAmplitude = c.contour;
        palette.getSettings().vector.alignMask = c.alignMask;
        palette.getSettings().brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tube);
        gWarmUpPalette = &palette;
        LayerPainter painter;
        painter.preloadShaderPermutations();
        const StrokeTubePainter* tube = painter.getTubePainter();
        ASSERT_TRUE(tube);
        EXPECT_TRUE(tube->hasProgram(c.built));
        EXPECT_EQ(tube->programCount(), 1u) << "only the stroke's own";
        EXPECT_EQ(tube->hasProgram(), false) << "not the plain program";
        EXPECT_EQ(tube->lastDraws(), 0) << "nothing drawn";
    }
    gWarmUpPalette = nullptr;
    ToolPalette::editedSource = nullptr;
    LayerPainter::PaintTargetHook = nullptr;
}

// Start-up loads the textures the passes fall back on (none before it).
TEST_F(LayerPainterWarmUpGpu, StartUpLoadsTheFlatNormalWhiteAndBlackTextures)
{
    LayerPainter painter;
    EXPECT_EQ(painter.flatNormalTexture(), nullptr);
    painter.init();
    const struct {
        const char* what;
        TextureResource* texture;
    } cases[] = {
        {"flat normal", painter.flatNormalTexture()},
        {"white", painter.whiteTexture()},
        {"black", painter.blackTexture()},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.texture, nullptr) << c.what;
        EXPECT_TRUE(c.texture->getTexture().valid(false)) << c.what;
    }
    EXPECT_NE(painter.whiteTexture(), painter.blackTexture());
}

}  // namespace
}  // namespace qorv
