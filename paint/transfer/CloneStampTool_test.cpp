#include "paint/transfer/CloneStampTool.h"

#include "paint/CloneStampEditor.h"
#include "paint/LayerPainter.h"
#include "paint/StrokeBuffer.h"
#include "paint/transfer/CloneStickerStroke.h"
#include "paint/transfer/CloneStickerTestLayout.h"
#include "paint/transfer/VPToolCloneStamp.h"
#include "viewport/ViewportCanvasParams.h"
#include "render/VPDrawParams.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace qorv {
namespace {

// A 64 x 64 tile: opaque, its left half a red ramp along x, its right half blue.
std::vector<float> cloneTestTile()
{
    std::vector<float> rgba(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float* p = &rgba[size_t(y * 64 + x) * 4];
            p[0] = x < 32 ? float(x) / 32.0f : 0.0f;
            p[1] = 0.0f;
            p[2] = x < 32 ? 0.0f : 1.0f;
            p[3] = 1.0f;
        }
    return rgba;
}

StrokeBuffer cloneTestDab(float u, float v, float radius)
{
    StrokeBuffer stroke(64, 64);
    StrokePoint dab;
    dab.uvPosition = vec4(u, v, 0, 0);
    dab.radius = radius;
    stroke.stampDab(dab, 1);
    return stroke;
}

TEST(CloneStampLay, TheFootprintTakesTheSourceCropAndNothingElseChanges)
{
    // A hard dab on the blue half, the source a quarter of the tile to its left, on the
    // ramp: the copied crop is the ramp's, to within the sampling between texels.
    const StrokeBuffer stroke = cloneTestDab(0.75f, 0.5f, 0.1f);
    const std::vector<float> before = cloneTestTile();
    std::vector<float> rgba = before;
    ASSERT_TRUE(CloneStampTool::layClone(stroke, 1.0f, vec4(-0.25f, 0.0f, 0, 0), rgba, 64, 64));
    double squares = 0.0;
    int inside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const size_t i = size_t(y * 64 + x) * 4;
            if (stroke.at(x, y) == 0.0f) {
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(rgba[i + c], before[i + c]) << "outside the footprint, " << x << "," << y;
            } else if (stroke.at(x, y) >= 1.0f) {
                const size_t j = size_t(y * 64 + x - 16) * 4;
                for (int c = 0; c < 4; ++c)
                    squares += double(rgba[i + c] - before[j + c]) * double(rgba[i + c] - before[j + c]);
                ++inside;
            }
        }
    ASSERT_GT(inside, 100);
    EXPECT_LT(std::sqrt(squares / (4.0 * inside)), 0.05);

    // Half the opacity: half way from blue to the ramp (texel 46 takes texel 30's red).
    rgba = before;
    ASSERT_TRUE(CloneStampTool::layClone(stroke, 0.5f, vec4(-0.25f, 0.0f, 0, 0), rgba, 64, 64));
    ASSERT_EQ(stroke.at(46, 32), 1.0f);
    const size_t texel = size_t(32 * 64 + 46) * 4;
    EXPECT_NEAR(rgba[texel + 2], 0.5f, 1e-5f);
    EXPECT_NEAR(rgba[texel + 0], 0.5f * 30.0f / 32.0f, 1e-5f);
}


// On UDIM tiles a copy whose source lies on the next tile reads that tile's pixels; from
// this tile's alone it copied nothing. Sources reaching past this tile's edge texels
// read between the two tiles' texels.
TEST(CloneStampLay, ASourceOnAnotherTileIsReadThere)
{
    // This tile (1002) clear; 1001 to its left green, 1003 to its right absent. A dab at
    // u 0.1 (of 1002) copying from a quarter tile left: from 1001's u 0.85.
    const StrokeBuffer stroke = cloneTestDab(0.1f, 0.5f, 0.06f);
    std::vector<float> green(64 * 64 * 4, 0.0f);
    for (size_t i = 0; i < green.size(); i += 4)
        green[i + 1] = green[i + 3] = 1.0f;
    const UDIMTile here{1, 0};
    const transfer_texels::TilePixels others = [&green](const UDIMTile& tile) -> const std::vector<float>* {
        return tile == UDIMTile{0, 0} ? &green : nullptr;
    };
    const struct {
        const char* what;
        vec4 offset;
        bool withOthers;
        float alphaAtCentre;
    } cases[] = {
        {"from the tile to the left", vec4(-0.25f, 0, 0, 0), true, 1.0f},
        {"this tile's pixels alone", vec4(-0.25f, 0, 0, 0), false, 0.0f},
        {"from a tile that has none", vec4(0.95f, 0, 0, 0), true, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> rgba(64 * 64 * 4, 0.0f);
        ASSERT_TRUE(CloneStampTool::layClone(stroke, 1.0f, c.offset, rgba, 64, 64, nullptr, here,
                                             c.withOthers ? others : transfer_texels::TilePixels()));
        const float* centre = &rgba[size_t(32 * 64 + 6) * 4];
        EXPECT_NEAR(centre[3], c.alphaAtCentre, 1e-4f);
        if (c.alphaAtCentre > 0.0f)
            EXPECT_NEAR(centre[1], 1.0f, 1e-4f) << "green";
        EXPECT_EQ(rgba[size_t(5 * 64 + 6) * 4 + 3], 0.0f) << "outside the dab";
    }

    // Read between the tiles: a source just past this tile's left edge texel takes half
    // of each side.
    std::vector<float> clear(64 * 64 * 4, 0.0f);
    float between[4];
    ASSERT_TRUE(transfer_texels::samplePremultipliedAcrossTiles(clear, 64, 64, here, -0.5, 32.0, others, between));
    EXPECT_NEAR(between[3], 0.5f, 1e-6f);
    EXPECT_NEAR(between[1], 0.5f, 1e-6f);
    EXPECT_FALSE(transfer_texels::samplePremultipliedAcrossTiles(clear, 64, 64, here, 64.5, 32.0, others, between))
        << "the tile to the right has no pixels";
    EXPECT_FALSE(transfer_texels::samplePremultipliedAcrossTiles(clear, 64, 64, here, -0.5, 32.0, nullptr, between));
}

// On one tile that repeats over every UV cell, a source past the tile's edge is read on
// its opposite side, as the meshes show the tile there (it copied nothing).
TEST(CloneStampLay, OnARepeatingTileASourcePastTheEdgeIsReadOnTheOppositeSide)
{
    // The ramp's red at texel x is x / 32 on the left half; blue on the right half.
    const std::vector<float> before = cloneTestTile();
    const struct {
        const char* what;
        float u;
        vec4 offset;
        bool repeats;
        std::array<float, 3> rgbAtCentre;  // at the dab's centre texel
    } cases[] = {
        {"past the left edge: the right side's blue", 0.1f, vec4(-0.25f, 0, 0, 0), true, {0, 0, 1}},
        {"past the right edge: the left side's ramp", 0.75f, vec4(0.35f, 0, 0, 0), true, {6.4f / 32.0f, 0, 0}},
        {"a whole cell away: the same place", 0.3f, vec4(2.0f, -1.0f, 0, 0), true, {19.0f / 32.0f, 0, 0}},
        {"not repeating: nothing copied", 0.1f, vec4(-0.25f, 0, 0, 0), false, {6.0f / 32.0f, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StrokeBuffer stroke = cloneTestDab(c.u, 0.5f, 0.06f);
        std::vector<float> rgba = before;
        ASSERT_TRUE(CloneStampTool::layClone(stroke, 1.0f, c.offset, rgba, 64, 64, nullptr, UDIMTile{0, 0},
                                             transfer_texels::TilePixels(), c.repeats));
        const int x = int(c.u * 64.0f);
        const float* centre = &rgba[size_t(32 * 64 + x) * 4];
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(centre[k], c.rgbAtCentre[size_t(k)], 1e-4f) << k;
        EXPECT_EQ(centre[3], 1.0f);
        EXPECT_EQ(rgba[size_t(5 * 64 + x) * 4], before[size_t(5 * 64 + x) * 4]) << "outside the dab";
    }
    // Between the last and the first texel the read takes half of each.
    float between[4];
    ASSERT_TRUE(transfer_texels::samplePremultipliedRepeating(before, 64, 64, 63.5, 32.0, between));
    EXPECT_NEAR(between[2], 0.5f, 1e-6f) << "half the blue";
    EXPECT_NEAR(between[0], 0.0f, 1e-6f) << "texel 0's red is 0";
    EXPECT_FALSE(transfer_texels::samplePremultipliedRepeating(before, 64, 64, std::nan(""), 32.0, between));
}

TEST(CloneStampLay, SourcesOutsideTheTileAndBadInputLeaveTheTexelsAlone)
{
    const StrokeBuffer stroke = cloneTestDab(0.5f, 0.5f, 0.1f);
    const std::vector<float> before = cloneTestTile();
    struct Case {
        const char* what;
        float opacity;
        vec4 offset;
        int width;
        bool laid;
    };
    const Case cases[] = {
        {"source past the right edge", 1.0f, vec4(0.8f, 0, 0, 0), 64, true},
        {"source below the tile", 1.0f, vec4(0, -0.9f, 0, 0), 64, true},
        {"opacity 0", 0.0f, vec4(-0.25f, 0, 0, 0), 64, true},
        {"offset not a number", 1.0f, vec4(NAN, 0, 0, 0), 64, false},
        {"opacity not a number", NAN, vec4(-0.25f, 0, 0, 0), 64, false},
        {"sizes differ", 1.0f, vec4(-0.25f, 0, 0, 0), 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> rgba = before;
        EXPECT_EQ(CloneStampTool::layClone(stroke, c.opacity, c.offset, rgba, c.width, 64), c.laid);
        EXPECT_EQ(rgba, before);
    }

    // A transparent source makes the copy transparent: the clone copies coverage too.
    std::vector<float> clear(64 * 64 * 4, 0.0f);
    for (int x = 32; x < 64; ++x)
        for (int y = 0; y < 64; ++y)
            clear[size_t(y * 64 + x) * 4 + 3] = 1.0f;
    ASSERT_TRUE(CloneStampTool::layClone(stroke, 1.0f, vec4(-0.4f, 0, 0, 0), clear, 64, 64));
    EXPECT_EQ(clear[size_t(32 * 64 + 34) * 4 + 3], 0.0f);
}

TEST(CloneStampSpacing, DabsComeEveryQuarterWhateverTheBrushSpacing)
{
    struct Step {
        float spacing;  // the step to the next dab
        bool mark;
    };
    struct Case {
        const char* what;
        float brushSpacing;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // The first step marks the first point and keeps the brush's spacing; from then
        // on the remainder is spent a quarter at a time, its last part as one step.
        {"wide brush spacing", 1.0f, {{1.0f, true}, {0.25f, false}, {0.25f, false}, {0.25f, false}, {0.25f, true}}},
        {"spacing between quarters", 0.6f, {{0.6f, true}, {0.25f, false}, {0.25f, false}, {0.1f, true}, {0.25f, false}}},
        {"spacing below a quarter", 0.1f, {{0.1f, true}, {0.1f, true}, {0.1f, true}}},
        {"exactly a quarter", 0.25f, {{0.25f, true}, {0.25f, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float remainder = 0.0f;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            float spacing = c.brushSpacing, flow = 0.3f, factor = 0.5f;
            const bool mark = CloneStampTool::updateSpacing(remainder, spacing, flow, factor);
            EXPECT_NEAR(spacing, c.steps[i].spacing, 1e-6f) << "step " << i;
            EXPECT_EQ(mark, c.steps[i].mark) << "step " << i;
            EXPECT_EQ(flow, 1.0f);
            EXPECT_EQ(factor, 1.0f);
        }
    }
}

// A scene with one 2 x 2 grid as a sub-mesh the paint target links.
class CloneStampTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = SmartReference<Scene>(new Scene(nullptr, true));
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        SmartReference<Mesh> mesh = testing::gridMesh(2);
        object->setMesh(mesh, 0);
        SmartReference<SubMeshSceneObject> s(new SubMeshSceneObject(scene.get()));
        object->addChild(s.get(), false);
        s->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
        sub = s.get();
        sLinked = {sub};
        SurfaceContact::LinkedSubMeshHook = []() { return sLinked; };
        CloneStampTool::instance() = CloneStampTool();
        VPToolPaintBase::ArmHook = &cloneTestArm;
        sArms = 0;
        History::getAndClearHint();
    }
    void TearDown() override
    {
        tool.strokeRelease();
        VPToolPaintBase::ArmHook = nullptr;
        VPToolPaintBase::painter().clearTarget();
        SurfaceContact::LinkedSubMeshHook = nullptr;
        CloneStampTool::instance() = CloneStampTool();
        History::getAndClearHint();
    }
    static bool cloneTestArm(LayerPainter& painter, const VPToolPaintBase&)
    {
        ++sArms;
        painter.setTarget(64, 64, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
        return true;
    }
    SurfaceContact on(float u, float v) const
    {
        SurfaceContact c;
        c.uv = vec4(u, v, 0, 0);
        c.hitPos = vec4(2 * u, 2 * v, 0, 1);
        c.triIndex = 1;
        c.subMesh = sub;
        return c;
    }
    // A press, a drag to `to` and the release, as the viewport tool lets them through.
    bool stroke(const SurfaceContact& from, const SurfaceContact& to)
    {
        VPToolPaintBase::EventInfo left;
        left.button = 1;
        if (tool.clonePress(left, &from) || !tool.strokePress(&from, mouse))
            return false;
        tool.strokeMove(&to, mouse);
        tool.strokeRelease();
        return true;
    }

    static inline std::vector<SubMeshSceneObject*> sLinked;
    static inline int sArms = 0;
    SmartReference<Scene> scene;
    SubMeshSceneObject* sub = nullptr;
    VPToolCloneStamp tool;
    Input::StylusState mouse;
};

TEST_F(CloneStampTest, PickingTakesTheContactOnAMeshAndKeepsTheSourceOverNothing)
{
    CloneStampTool& clone = CloneStampTool::instance();
    VPToolPaintBase::EventInfo left;
    left.button = 1;
    left.modifiers = VPToolCloneStamp::kMetaModifier;

    const SurfaceContact picked = on(0.25f, 0.75f);
    EXPECT_TRUE(tool.clonePress(left, &picked)) << "a pick is taken and starts no stroke";
    EXPECT_FALSE(VPToolPaintBase::painter().strokeIsActive());
    ASSERT_TRUE(clone.hasSource());
    EXPECT_EQ(clone.sourceContact().cSMID, sub->id) << "the id comes from the sub-mesh";
    EXPECT_EQ(clone.anchorContact().uv, picked.uv);
    EXPECT_EQ(History::getAndClearHint(), "Select clone source point");

    EXPECT_TRUE(tool.clonePress(left, nullptr));
    EXPECT_TRUE(clone.hasSource()) << "a pick over nothing keeps the source";
    EXPECT_EQ(clone.sourceContact().uv, picked.uv);
    EXPECT_EQ(History::getAndClearHint(), "") << "and names no undo step";
    EXPECT_EQ(sArms, 0);

    // The tool's own pick from a contact off every mesh drops the source on both sides.
    EXPECT_FALSE(clone.selectSourcePoint(SurfaceContact()));
    EXPECT_FALSE(clone.hasSource());
    EXPECT_EQ(clone.anchorContact().subMesh, nullptr);
}

TEST_F(CloneStampTest, PressesPaintOnlyWithTheLeftButtonASourceAndNoRunningTransfer)
{
    struct Case {
        const char* what;
        uint32_t button;
        bool source;
        bool transferRunning;
        bool passedOn;  // to the painter's press
    };
    const Case cases[] = {
        {"left press with a source", 1, true, false, true},
        {"before any source is picked", 1, false, false, false},
        {"right press", 3, true, false, false},
        {"middle press", 2, true, false, false},
        {"while a transfer runs", 1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloneStampTool& clone = CloneStampTool::instance();
        clone = CloneStampTool();
        if (c.source)
            clone.selectSourcePoint(on(0.1f, 0.1f));
        clone.startRunning(c.transferRunning);
        tool.paintSettings().brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
        VPToolPaintBase::EventInfo e;
        e.button = c.button;
        const SurfaceContact at = on(0.5f, 0.5f);
        EXPECT_EQ(!tool.clonePress(e, &at), c.passedOn);
        EXPECT_EQ(tool.paintSettings().brush.projection.mode(),
                  c.passedOn ? BrushProjectionMode::Sticker : BrushProjectionMode::UV)
            << "only a press that paints lays the brush as a sticker";
        EXPECT_EQ(clone.sourceContact().uv, c.source ? vec4(0.1f, 0.1f, 0, 0) : vec4(0, 0, 0, 0));
        clone.startRunning(false);
    }
}

// The tool's Super flag follows the keys once a tick, after the tick's presses: a Super
// that reaches the program in the click's own tick, or is let go in the tick of the next
// press, is only in the press's modifiers.
TEST_F(CloneStampTest, ThePressesOwnModifiersDecideWhetherItPicks)
{
    struct Case {
        const char* what;
        bool flagBefore;
        uint32_t modifiers;
        bool picks;
    };
    const Case cases[] = {
        {"Super pressed in the click's own tick", false, VPToolCloneStamp::kMetaModifier, true},
        {"Super let go in the press's own tick", true, 0u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloneStampTool& clone = CloneStampTool::instance();
        clone = CloneStampTool();
        clone.selectSourcePoint(on(0.1f, 0.1f));
        tool.setSelectingSource(c.flagBefore);
        VPToolPaintBase::EventInfo e;
        e.button = 1;
        e.modifiers = c.modifiers;
        const SurfaceContact at = on(0.5f, 0.5f);
        EXPECT_EQ(tool.clonePress(e, &at), c.picks) << "a pick is taken; a paint press is passed on";
        EXPECT_EQ(clone.sourceContact().uv, c.picks ? at.uv : vec4(0.1f, 0.1f, 0, 0));
        EXPECT_EQ(tool.selectingSource(), c.picks) << "the cursor follows the press";
        History::getAndClearHint();
    }
}

TEST_F(CloneStampTest, StrokesRunTheCloneAndResetPositionBringsTheSourceBack)
{
    CloneStampTool& clone = CloneStampTool::instance();
    const SurfaceContact picked = on(0.25f, 0.25f);
    ASSERT_TRUE(clone.selectSourcePoint(picked));

    VPToolPaintBase::EventInfo left;
    left.button = 1;
    const SurfaceContact from = on(0.5f, 0.5f), to = on(0.7f, 0.5f);
    ASSERT_FALSE(tool.clonePress(left, &from));
    tool.paintSettings().brush.setValue(BrushSlot::Spacing, 1.0f);
    ASSERT_TRUE(tool.strokePress(&from, mouse));
    EXPECT_TRUE(clone.isRunning()) << "from the stroke's first contact";
    EXPECT_EQ(VPToolPaintBase::painter().getPaintStroke().brush.value(BrushSlot::Spacing), CloneStampTool::kSpacing)
        << "the stroke lays its dabs at least every quarter";
    EXPECT_EQ(tool.paintSettings().brush.value(BrushSlot::Spacing), 1.0f) << "the tool's brush keeps its spacing";
    EXPECT_TRUE(VPToolCloneStamp::transferRunning());
    EXPECT_TRUE(tool.clonePress(left, &from)) << "no second stroke while one runs";
    tool.strokeMove(&to, mouse);
    tool.strokeRelease();
    EXPECT_FALSE(clone.isRunning());
    EXPECT_EQ(sArms, 1);

    // The source moves with the stroke; where it ends up is what the next stroke starts
    // from, unless Reset Position brings it back to the pick.
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "Reset Position" : "no Reset Position");
        CloneStampToolSettings::shared().setResetPosition(reset);
        EXPECT_EQ(clone.resetPosition(), reset) << "the check box's setting is the tool's";
        const vec4 start = clone.sourceContact().uv;
        ASSERT_TRUE(stroke(from, to));
        const vec4 expected = reset ? picked.uv : start + (to.uv - from.uv);
        EXPECT_NEAR(clone.sourceContact().uv.x, expected.x, 1e-6f);
        EXPECT_NEAR(clone.sourceContact().uv.y, expected.y, 1e-6f);
        EXPECT_EQ(clone.sourceContact().subMesh, sub);
        // On the grid (position = 2 UV) the source's place follows its UV.
        EXPECT_NEAR(clone.sourceContact().hitPos.x, 2 * expected.x, 1e-5f);
        EXPECT_NEAR(clone.sourceContact().hitPos.y, 2 * expected.y, 1e-5f);
        EXPECT_GE(clone.sourceContact().triIndex, 0);
        EXPECT_EQ(clone.anchorContact().uv, picked.uv) << "the pick stays";
    }
}

// The viewport tool starts and ends the transfer stroke through the tool's base: the
// stroke's brush copy carries the clone's spacing, and the end stops the clone and lets
// go of what the stroke kept.
TEST_F(CloneStampTest, TheViewportToolStartsAndEndsTheTransferStroke)
{
    CloneStampTool& clone = CloneStampTool::instance();
    ASSERT_TRUE(clone.selectSourcePoint(on(0.25f, 0.25f)));
    VPToolPaintBase::EventInfo left;
    left.button = 1;
    const SurfaceContact from = on(0.5f, 0.5f), to = on(0.7f, 0.5f);
    ASSERT_FALSE(tool.clonePress(left, &from));
    tool.paintSettings().brush.setValue(BrushSlot::Spacing, 1.0f);
    clone.mMeshUVIslandIds[sub->id] = {0, 0};
    clone.mStrokeTouchedTiles.insert(UDIMTile{0, 0});
    ASSERT_TRUE(tool.strokePress(&from, mouse));
    EXPECT_TRUE(clone.isRunning());
    ASSERT_EQ(LayerPainter::engine().targetProject(), nullptr);
    EXPECT_EQ(LayerPainter::engine().getTransferPaintToolType(), 0u)
        << "without a target project the clone is not the engine's transfer tool";
    EXPECT_EQ(clone.mBrush.value(BrushSlot::Spacing), CloneStampTool::kSpacing) << "the stroke's copy of the brush";
    EXPECT_EQ(clone.mUVScaleCopyFactor, 1.0f);
    EXPECT_EQ(clone.spacingRemainder(), 0.0f);
    clone.mStrokeTouchedTiles.insert(UDIMTile{0, 0});
    tool.strokeMove(&to, mouse);
    tool.strokeRelease();
    EXPECT_FALSE(clone.isRunning());
    EXPECT_TRUE(clone.mStrokeTouchedTiles.empty());
    EXPECT_TRUE(clone.mMeshUVIslandIds.empty());
    EXPECT_EQ(clone.islandPairCount(), 0u);
}

// A stroke whose offset carries the source off the layout (the grid covers UV 0..1):
// the source stays where it was, its UV and its place on the mesh together; a move that
// stays on the grid follows the stroke.
TEST_F(CloneStampTest, ASourceMovedOffEveryTriangleStaysWhereItWas)
{
    CloneStampTool& clone = CloneStampTool::instance();
    CloneStampToolSettings::shared().setResetPosition(false);
    struct Case {
        const char* what;
        float sourceU, fromU, toU;
        float expectedU;
    };
    const Case cases[] = {
        {"past the right edge", 0.9f, 0.2f, 0.6f, 0.9f},
        {"past the left edge", 0.1f, 0.6f, 0.2f, 0.1f},
        {"staying on the grid", 0.3f, 0.2f, 0.6f, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(clone.selectSourcePoint(on(c.sourceU, 0.5f)));
        ASSERT_TRUE(stroke(on(c.fromU, 0.5f), on(c.toU, 0.5f)));
        const SurfaceContact& source = clone.sourceContact();
        EXPECT_NEAR(source.uv.x, c.expectedU, 1e-5f);
        EXPECT_NEAR(source.uv.y, 0.5f, 1e-5f);
        EXPECT_NEAR(source.hitPos.x, 2 * c.expectedU, 1e-4f) << "the place on the mesh agrees with the UV";
        EXPECT_NEAR(source.hitPos.y, 1.0f, 1e-4f);
        EXPECT_EQ(source.subMesh, sub);
    }
}

TEST_F(CloneStampTest, ASourceFromAnUndoSnapshotIsFoundByItsIdOnly)
{
    CloneStampTool& clone = CloneStampTool::instance();
    // A stored contact: the id of the sub-mesh, never its pointer.
    SurfaceContact stored = on(0.3f, 0.6f);
    stored.subMesh = nullptr;
    stored.cSMID = sub->id;
    clone.setCloneStampContact(stored, true, false);
    EXPECT_FALSE(clone.hasSource());
    clone.prep3DSceneObject(1.0f);
    ASSERT_TRUE(clone.hasSource());
    EXPECT_EQ(clone.sourceContact().subMesh, sub);
    EXPECT_EQ(clone.anchorContact().subMesh, sub);
    EXPECT_EQ(clone.anchorContact().uv, stored.uv);

    // With resolve-id the id follows the pointer given, whatever the contact said.
    SurfaceContact stale = on(0.3f, 0.6f);
    stale.cSMID = 12345;
    clone.setCloneStampContact(stale, false, true);
    EXPECT_EQ(clone.sourceContact().cSMID, sub->id);

    // The sub-mesh went away since the pick: a pointer held from before is not trusted.
    sLinked.clear();
    clone.prep3DSceneObject(1.0f);
    EXPECT_FALSE(clone.hasSource());
    EXPECT_EQ(clone.anchorContact().subMesh, nullptr);
    EXPECT_FALSE(stroke(on(0.5f, 0.5f), on(0.6f, 0.5f))) << "without a source nothing starts";
}

TEST_F(CloneStampTest, TheMarkerIsDrawnAtTheSourceOnlyWhileThereIsOne)
{
    // Per call: whether it came from the view (else the canvas), and the source's place.
    struct Drawn {
        bool scene;
        vec4 hitPos, uv;
    };
    static std::vector<Drawn> drawn;
    drawn.clear();
    VPToolCloneStamp::DrawSourceHook = [](const VPDrawParams* scene, const CanvasDrawParams* canvas,
                                          const SurfaceContact& source) {
        EXPECT_NE(scene == nullptr, canvas == nullptr) << "one of the view and the canvas";
        drawn.push_back({scene != nullptr, source.hitPos, source.uv});
    };
    const VPDrawParams params;
    const CanvasDrawParams canvas;
    tool.drawOverlay(params);
    tool.drawCanvasOverlay(canvas);
    EXPECT_TRUE(drawn.empty());
    ASSERT_TRUE(CloneStampTool::instance().selectSourcePoint(on(0.25f, 0.5f)));
    tool.drawOverlay(params);
    tool.drawCanvasOverlay(canvas);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_TRUE(drawn[0].scene);
    EXPECT_FALSE(drawn[1].scene);
    for (const Drawn& d : drawn) {
        EXPECT_EQ(d.hitPos, vec4(0.5f, 1.0f, 0, 1));
        EXPECT_EQ(d.uv, on(0.25f, 0.5f).uv);
    }
    VPToolCloneStamp::DrawSourceHook = nullptr;
}

TEST_F(CloneStampTest, SuperPicksAndTurnsTheCursorToTheHand)
{
    EXPECT_STREQ(tool.getName(), "CloneStamp");
    EXPECT_EQ(tool.getType(), CloneStampTool::kType);
    Input keys;
    keys.keys[Input::Cmd].down = true;
    tool.globalInputKey(keys);
    EXPECT_TRUE(tool.selectingSource());
    EXPECT_EQ(tool.getMouseCursor(nullptr, 0, 0), VPToolCloneStamp::kPickCursor);
    keys.keys[Input::Cmd].down = false;
    tool.globalInputKey(keys);
    EXPECT_FALSE(tool.selectingSource());
    EXPECT_EQ(tool.getMouseCursor(nullptr, 0, 0), VPToolCloneStamp::kPaintCursor);
}

// The clone's quick brush changes go to the clone stamp editor, not the painter's brush
// editor (which shows another palette entry); without an editor there is none.
TEST_F(CloneStampTest, TheQuickBrushChangesGoToTheCloneStampEditor)
{
    auto editor = std::make_unique<Editor>();
    Editor::Main = editor.get();
    SmartReference<CloneStampEditor> clone(new CloneStampEditor());
    SmartReference<BrushEditor> brush(new BrushEditor());
    editor->registerWindow(CloneStampEditor::sCloneEditorName, SmartReference<Window>(clone.get()));
    editor->registerWindow(BrushEditor::kWindowId, SmartReference<Window>(brush.get()));
    EXPECT_EQ(VPToolCloneStamp().getWindowEditor(), clone.get());
    EXPECT_EQ(VPToolLayerPainter().getWindowEditor(), brush.get()) << "the painter keeps its own";
    Editor::Main = nullptr;
    EXPECT_EQ(VPToolCloneStamp().getWindowEditor(), nullptr);
}

TEST(CloneStampSourceEdge, APlaceBeyondTheSourceLayoutGoesToTheNearestEdgeCrossingTowardTheCentre)
{
    // One laid triangle (mesh triangle 4), stroke UVs (1, 1), (3, 1), (1, 5) around the
    // sticker's centre (0.5, 0.5); its tangents read the weights back.
    CloneStickerStroke laid;
    transfer_test::layOneTriangle(laid);
    const vec2 uv[3] = {{1, 1}, {3, 1}, {1, 5}};
    struct Case {
        const char* what;
        vec2 from;
        bool found;
        vec3 weights;  // of the crossing in the triangle
    };
    const Case cases[] = {
        {"one crossing, on the long edge", {4, 3}, true, {0.0f, 0.7632f, 0.2368f}},
        {"two crossings: the nearer of the long edge and the left one", {1.5f, 8}, true, {0.0f, 0.0395f, 0.9605f}},
        {"the way passes beside the triangle", {2, -3}, false, {0, 0, 0}},
        {"at the centre there is no way", {0.5f, 0.5f}, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t triangle = 7;
        vec4 at, position, normal, tangent;
        EXPECT_EQ(CloneStampTool::findClosestTriInUVOffsetDir(laid, vec4(c.from.x, c.from.y, 0, 1), triangle, at,
                                                             position, normal, tangent),
                  c.found);
        EXPECT_EQ(triangle, c.found ? 4 : -1);
        const float w[3] = {c.weights.x, c.weights.y, c.weights.z};
        vec2 expected(0, 0);
        for (int k = 0; k < 3; ++k)
            expected = expected + uv[k] * w[k];
        if (!c.found)
            expected = vec2(0, 0);
        EXPECT_NEAR(at.x, expected.x, 1e-3f);
        EXPECT_NEAR(at.y, expected.y, 1e-3f);
        EXPECT_NEAR(position.x, w[1], 1e-3f);
        EXPECT_NEAR(position.y, w[2], 1e-3f);
        EXPECT_NEAR(tangent.x, w[0], 1e-3f);
        EXPECT_NEAR(tangent.y, w[1], 1e-3f);
        EXPECT_NEAR(tangent.z, w[2], 1e-3f);
        EXPECT_NEAR(normal.z, c.found ? 1.0f : 0.0f, 1e-5f);
    }
}

}  // namespace
}  // namespace qorv
