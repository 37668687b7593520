// The device dab list the engine makes for a tile: which dabs adaptive flow spares, how a
// smudge stroke's symmetric copies come list by list, which dabs keep their stickers when
// the list is made again, and when a tile on tiles is painted at all.
#include "paint/LayerPainter.h"

#include "texproject/LayerProject.h"
#include "texproject/TileVolumetricData.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// A dab on the plane z = 0 at x, 0.1 world units wide, that moved `moved` along x.
StrokePoint dabListPoint(float x, float moved)
{
    StrokePoint p;
    p.uvPosition = vec4(0.5f + 0.25f * x, 0.5f, 0, 0);
    p.surfacePosition = vec4(x, 0.0f, 0.0f, 1.0f);
    p.position = p.surfacePosition;
    p.radius = 0.1f;
    p.flow = 1.0f;
    p.step = vec4(moved, 0, 0, 0);
    p.direction = vec4(moved > 0.0f ? 1.0f : 0.0f, 0, 0, 0);
    return p;
}

// A surface brush (its copies need no cast onto meshes), with `copies` radial copies.
PaintStroke dabListStroke(int32_t copies)
{
    PaintStroke stroke;
    stroke.brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tangent);
    stroke.brush.symmetry.enabled = copies > 1;
    stroke.brush.symmetry.type = BrushSymmetrySettings::Radial;
    stroke.brush.symmetry.radialCount = copies;
    return stroke;
}

// Dabs 0.005 apart overlap nearly whole: adaptive flow leaves them a small share of it.
TEST(LayerPainterDabListTest, AdaptiveFlowSparesOnlyTheStrokesFirstDabAndItsCopies)
{
    const struct Case {
        const char* what;
        bool adaptive;
        bool firstBatch;
        int32_t copies;
        std::vector<bool> fullFlow;  // per dab of the list
    } cases[] = {
        {"the stroke's first batch", true, true, 1, {true, false}},
        {"a later batch", true, false, 1, {false, false}},
        {"the first batch with a mirror copy", true, true, 2, {true, true, false, false}},
        {"adaptive flow off", false, false, 1, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainter painter;
        PaintStroke stroke = dabListStroke(c.copies);
        stroke.brush.adaptiveFlow = c.adaptive;
        const std::vector<GPUSplot> splots = painter.generateGPUPoints(
            painter.paintingTileFor({0, 0}, 64, 64), {dabListPoint(0.0f, 0.005f), dabListPoint(0.005f, 0.005f)}, stroke,
            c.firstBatch, false);
        ASSERT_EQ(splots.size(), c.fullFlow.size());
        for (size_t i = 0; i < splots.size(); ++i) {
            if (c.fullFlow[i])
                EXPECT_FLOAT_EQ(splots[i].flow, 1.0f) << i;
            else
                EXPECT_LT(splots[i].flow, 0.5f) << i;
        }
    }
}

struct DabListHanded {
    uint32_t seed;
    int32_t list;
    StrokePoint point;
};
std::vector<DabListHanded> gDabListHanded;

void dabListHandOver(const GPUSplot& dab, const StrokePoint& point, int32_t list)
{
    gDabListHanded.push_back({dab.seed, list, point});
}

// While the smudge tool runs a split list comes copy by copy (each copy's stroke is
// smudged on its own) and each dab goes to the smudge with its list; otherwise the copies
// follow their dab. Seeds run on over the whole list either way.
TEST(LayerPainterDabListTest, ASmudgeStrokesCopiesComeListByListWithConsecutiveSeeds)
{
    LayerPainter::SmudgeSplotHook = dabListHandOver;
    const struct Case {
        const char* what;
        bool split;
        uint32_t tool;
        std::vector<int32_t> copies;  // the copy of each dab of the list
        bool handed;
    } cases[] = {
        {"split while smudging", true, LayerPainter::kSmudgeType, {0, 0, 1, 1, 2, 2}, true},
        {"split with the clone", true, LayerPainter::kCloneStampType, {0, 1, 2, 0, 1, 2}, false},
        {"not split", false, LayerPainter::kSmudgeType, {0, 1, 2, 0, 1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gDabListHanded.clear();
        LayerPainter painter;
        painter.setTransferPaintTool(c.tool);
        PaintStroke stroke = dabListStroke(3);
        stroke.startSeed = 1234;
        stroke.paintedPoints.resize(5);
        const std::vector<GPUSplot> splots = painter.generateGPUPoints(
            painter.paintingTileFor({0, 0}, 64, 64), {dabListPoint(0.0f, 0.01f), dabListPoint(0.2f, 0.01f)}, stroke,
            false, c.split);
        ASSERT_EQ(splots.size(), c.copies.size());
        // The stroke's random base mod 1000 and its five committed dabs, then one a dab.
        for (size_t i = 0; i < splots.size(); ++i)
            EXPECT_EQ(splots[i].seed, 234u + 5u + uint32_t(i)) << i;
        if (!c.handed) {
            EXPECT_TRUE(gDabListHanded.empty());
            continue;
        }
        ASSERT_EQ(gDabListHanded.size(), splots.size());
        for (size_t i = 0; i < splots.size(); ++i) {
            EXPECT_EQ(gDabListHanded[i].list, c.copies[i]) << i;
            EXPECT_EQ(gDabListHanded[i].seed, splots[i].seed) << i;
        }
    }
    LayerPainter::SmudgeSplotHook = nullptr;
}

// A mirrored smudge stroke's committed dabs reach the smudge as two lists, the dabs then
// their mirror copies, each with the stroke point it came from (its UV place) and each
// once: a tile asking again hands nothing, a grown stroke only its new dabs, a new stroke
// all of its own. Another transfer tool gets none.
TEST(LayerPainterDabListTest, AMirroredSmudgeStrokeHandsEachCopysDabsOnceInItsOwnList)
{
    LayerPainter::SmudgeSplotHook = dabListHandOver;
    const struct Case {
        const char* what;
        uint32_t tool;
        size_t handed;  // points the first hand-over takes
    } cases[] = {
        {"smudging", LayerPainter::kSmudgeType, 2},
        {"cloning", LayerPainter::kCloneStampType, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gDabListHanded.clear();
        LayerPainter painter;
        painter.setTransferPaintTool(c.tool);
        PaintStroke stroke = dabListStroke(1);
        stroke.brush.symmetry.enabled = true;
        stroke.brush.symmetry.type = BrushSymmetrySettings::Mirror;
        stroke.paintedPoints = {dabListPoint(0.25f, 0.01f), dabListPoint(0.5f, 0.01f)};
        EXPECT_EQ(painter.handSmudgeSplots(stroke, {0, 0}, 64, 64), c.handed);
        if (c.handed == 0) {
            EXPECT_TRUE(gDabListHanded.empty());
            continue;
        }
        ASSERT_EQ(gDabListHanded.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            const DabListHanded& got = gDabListHanded[i];
            const StrokePoint& from = stroke.paintedPoints[i % 2];
            EXPECT_EQ(got.list, int32_t(i / 2)) << i;
            EXPECT_EQ(got.point.symmetryCopy, got.list) << i;
            if (got.list == 0) {
                EXPECT_EQ(got.point.uvPosition.x, from.uvPosition.x) << i;
                EXPECT_EQ(got.point.surfacePosition.x, from.surfacePosition.x) << i;
            } else {
                EXPECT_NE(got.point.surfacePosition.x, from.surfacePosition.x) << "a mirror copy, " << i;
            }
        }
        // Another tile's hand-over of the same stroke: nothing new.
        EXPECT_EQ(painter.handSmudgeSplots(stroke, {1, 0}, 64, 64), 0u);
        EXPECT_EQ(gDabListHanded.size(), 4u);
        // The stroke grows by one dab: it and its copy go.
        stroke.paintedPoints.push_back(dabListPoint(0.75f, 0.01f));
        EXPECT_EQ(painter.handSmudgeSplots(stroke, {0, 0}, 64, 64), 1u);
        ASSERT_EQ(gDabListHanded.size(), 6u);
        EXPECT_EQ(gDabListHanded[4].list, 0);
        EXPECT_EQ(gDabListHanded[4].point.uvPosition.x, stroke.paintedPoints[2].uvPosition.x);
        EXPECT_EQ(gDabListHanded[5].list, 1);
        // A new, shorter stroke hands all of its dabs.
        stroke.paintedPoints.resize(1);
        EXPECT_EQ(painter.handSmudgeSplots(stroke, {0, 0}, 64, 64), 1u);
        EXPECT_EQ(gDabListHanded.size(), 8u);
    }
    LayerPainter::SmudgeSplotHook = nullptr;
}

// Made again for a tile of another aspect (a UV brush), a dab that stays where it was on
// the surface keeps the stickers solved for it; a dab that moved does not.
TEST(LayerPainterDabListTest, ADabListMadeAgainKeepsTheStickersOfTheDabsThatStayed)
{
    const struct Case {
        const char* what;
        float secondX;
        bool kept;
    } cases[] = {{"the same places", 0.0f, true}, {"a dab moved", 0.4f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainter painter;
        PaintStroke stroke;
        stroke.brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
        LayerPainter::PreprocessedStroke pre;
        ASSERT_TRUE(painter.updatePreprocessedStroke(stroke, {dabListPoint(0.0f, 0.0f)}, pre,
                                                     painter.paintingTileFor({0, 0}, 64, 64)));
        ASSERT_EQ(pre.splots.size(), 1u);
        pre.splots[0].stickers[UDIMTile{0, 0}] = SmartReference<StickerBuffer>();
        ASSERT_TRUE(painter.updatePreprocessedStroke(stroke, {dabListPoint(c.secondX, 0.0f)}, pre,
                                                     painter.paintingTileFor({0, 0}, 128, 32)));
        ASSERT_EQ(pre.splots.size(), 1u);
        EXPECT_EQ(pre.splots[0].stickers.count(UDIMTile{0, 0}), c.kept ? 1u : 0u);
    }
}

// On tiles a tile is painted only when one of its dabs touches the tile's geometry; a
// target with one tile for everything is painted on every pass.
TEST(LayerPainterDabListTest, OnTilesATileIsPaintedWhenADabTouchesItsGeometry)
{
    LayerProject project;
    SmartReference<TileVolumetricData> volume(new TileVolumetricData);
    volume->boxes[1] = AxisBounds(vec3(-0.5f, -0.5f, -0.5f), vec3(0.5f, 0.5f, 0.5f));
    project.volumetricData[UDIMTile{0, 0}] = volume;
    SmartReference<Layer> layer(new Layer);
    layer->project = &project;
    const struct Case {
        const char* what;
        int32_t tileMode;
        std::vector<float> dabsAt;  // x of each dab
        bool painted;
    } cases[] = {
        {"UDIM tiles, a dab on the geometry", LayerProject::kTileModeUDIM, {0.2f}, true},
        {"UDIM tiles, a dab off it", LayerProject::kTileModeUDIM, {3.0f}, false},
        {"UDIM tiles, one of two dabs on it", LayerProject::kTileModeUDIM, {3.0f, 0.4f}, true},
        {"texture sets, a dab off it", LayerProject::kTileModeMultipleSets, {3.0f}, false},
        {"UDIM tiles, no dabs", LayerProject::kTileModeUDIM, {}, false},
        {"one tile, a dab off it", LayerProject::kTileModeSingle, {3.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        project.options.tmode = c.tileMode;
        LayerPainter painter;
        painter.setTargetOwner(layer);
        std::vector<StrokePoint> dabs;
        for (float x : c.dabsAt)
            dabs.push_back(dabListPoint(x, 0.0f));
        PaintStroke stroke = dabListStroke(1);
        LayerPainter::PreprocessedStroke pre;
        EXPECT_EQ(painter.updatePreprocessedStroke(stroke, dabs, pre, painter.paintingTileFor({0, 0}, 64, 64)),
                  c.painted);
    }
}

}  // namespace
}  // namespace qorv
