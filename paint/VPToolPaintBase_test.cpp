#include "paint/VPToolPaintBase.h"

#include "paint/BrushEditor.h"
#include "paint/LayerPainter.h"
#include "paint/ToolPalette.h"
#include "render/ToolState.h"
#include "texproject/Layer.h"
#include "paint/PaintTileCompositorTestSupport.h"
#include "texproject/LayerTestSupport.h"
#include "scene/History.h"
#include "viewport/VPInputParams.h"
#include "render/VPDrawParams.h"
#include "paint/InputSmoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qorv {
namespace {

// What the arm hook saw and what the engine handed to the target.
struct PaintToolRecord {
    bool refuse = false;
    int arms = 0;
    bool eraser = false;
    float opacity = -1.0f;
    std::vector<bool> handOvers;  // finished flags
    float centreCoverage = 0.0f;
    std::vector<float> coverage;  // the last hand-over's, 64 x 64, row 0 at v 0
};
PaintToolRecord sPaintToolRecord;

bool paintToolTestArm(LayerPainter& painter, const VPToolPaintBase& tool)
{
    ++sPaintToolRecord.arms;
    sPaintToolRecord.eraser = tool.erasesThisStroke();
    sPaintToolRecord.opacity = tool.strokeOpacity();
    if (sPaintToolRecord.refuse)
        return false;
    painter.setTarget(64, 64, [](const UDIMTile&, const StrokeBuffer& stroke, bool finished) {
        sPaintToolRecord.handOvers.push_back(finished);
        sPaintToolRecord.centreCoverage = stroke.at(32, 32);
        sPaintToolRecord.coverage.assign(64 * 64, 0.0f);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                sPaintToolRecord.coverage[size_t(y) * 64 + size_t(x)] = stroke.at(x, y);
        return true;
    });
    return true;
}

class PaintToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sPaintToolRecord = PaintToolRecord();
        VPToolPaintBase::ArmHook = &paintToolTestArm;
        History::getAndClearHint();
        tool.paintSettings().brush.setValue(BrushSlot::Size, 100.0f);  // radius 0.05 UV
    }
    void TearDown() override
    {
        tool.strokeRelease();
        VPToolPaintBase::ArmHook = nullptr;
        VPToolPaintBase::CanvasDescribeHook = nullptr;
        VPToolPaintBase::CanvasContactAtHook = nullptr;
        VPToolPaintBase::painter().clearTarget();
        History::getAndClearHint();
    }
    static SurfaceContact at(float u, float v)
    {
        SurfaceContact c;
        c.uv = vec4(u, v, 0, 0);
        return c;
    }

    VPToolLayerPainter tool;
    Input::StylusState mouse;
};

TEST_F(PaintToolTest, OnlyAStrokesOwnEventsGiveTheViewItsStencilIsLaidOver)
{
    static int sViews = 0;
    sViews = 0;
    VPToolPaintBase::CastHook = [](const VPInputParams&, SurfaceContact& c, Input::StylusState&) {
        c.uv = vec4(0.5f, 0.5f, 0, 0);
        return true;
    };
    VPToolPaintBase::ViewProjectionHook = [](const VPInputParams&, matrix& viewProjection) {
        ++sViews;
        viewProjection = matrix();
        viewProjection.m[12] = 0.25f;
        return true;
    };
    LayerPainter& engine = VPToolPaintBase::painter();
    engine.clearScreenView();
    const VPInputParams params;
    tool.mouseMove(params);
    EXPECT_FALSE(engine.hasScreenView()) << "a hover takes no view";
    EXPECT_TRUE(tool.mouseDown(params));
    EXPECT_TRUE(engine.hasScreenView());
    EXPECT_FLOAT_EQ(engine.screenViewProjection().m[12], 0.25f);
    tool.mouseDrag(params);
    EXPECT_EQ(sViews, 2) << "the press and the drag";
    tool.mouseUp(params);
    EXPECT_FALSE(engine.hasScreenView()) << "a canvas stroke after it paints without one";

    VPToolPaintBase::ViewProjectionHook = [](const VPInputParams&, matrix&) { return false; };
    EXPECT_TRUE(tool.mouseDown(params));
    EXPECT_FALSE(engine.hasScreenView()) << "an event of another kind of viewport";
    tool.mouseUp(params);
    VPToolPaintBase::ViewProjectionHook = nullptr;
    VPToolPaintBase::CastHook = nullptr;
}

TEST_F(PaintToolTest, APressOnTheSurfacePaintsAndTheReleaseNamesTheUndoStep)
{
    const SurfaceContact centre = at(0.5f, 0.5f), right = at(0.6f, 0.5f);
    ASSERT_TRUE(tool.strokePress(&centre, mouse));
    EXPECT_TRUE(tool.isStroking());
    EXPECT_TRUE(VPToolPaintBase::painter().strokeIsActive());
    EXPECT_FALSE(sPaintToolRecord.eraser);
    tool.strokeMove(&right, mouse);
    tool.strokeRelease();
    EXPECT_FALSE(tool.isStroking());
    EXPECT_FALSE(VPToolPaintBase::painter().strokeIsActive());
    EXPECT_FALSE(VPToolPaintBase::painter().hasTarget()) << "the target is the stroke's only";
    ASSERT_GE(sPaintToolRecord.handOvers.size(), 2u);
    EXPECT_TRUE(sPaintToolRecord.handOvers.back());
    EXPECT_GT(sPaintToolRecord.centreCoverage, 0.5f);
    EXPECT_EQ(History::getAndClearHint(), "Paint");
}

// A layer leaving the tree ends a stroke into it, or into a layer below it, as a release
// would: the paint is handed over finished and the stroke names its step; removing
// another layer, or with no stroke into a layer, changes nothing.
TEST_F(PaintToolTest, RemovingTheLayerUnderAStrokeEndsTheStroke)
{
    SmartReference<Layer> group(new Layer), painted(new Layer), other(new Layer);
    group->addColorChild(painted, nullptr);
    SmartReference<VPToolLayerPainter> held(new VPToolLayerPainter());
    held->paintSettings().brush.setValue(BrushSlot::Size, 100.0f);
    ToolState::editor().setActiveTool(SmartReference<VPTool>(held.get()));
    struct Case {
        const char* what;
        bool intoLayer;
        Layer* removed;
        bool ends;
    };
    const Case cases[] = {
        {"the painted layer", true, painted.get(), true},
        {"the group holding it", true, group.get(), true},
        {"another layer", true, other.get(), false},
        {"a stroke into no layer", false, painted.get(), false},
    };
    const SurfaceContact centre = at(0.5f, 0.5f), right = at(0.6f, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sPaintToolRecord = PaintToolRecord();
        ASSERT_TRUE(held->strokePress(&centre, mouse));
        if (c.intoLayer)
            VPToolPaintBase::painter().setTargetLayer(painted.get());
        VPToolPaintBase::finishStrokeIntoRemovedLayer(*c.removed);
        EXPECT_EQ(held->isStroking(), !c.ends);
        EXPECT_EQ(VPToolPaintBase::painter().strokeIsActive(), !c.ends);
        if (c.ends) {
            ASSERT_FALSE(sPaintToolRecord.handOvers.empty());
            EXPECT_TRUE(sPaintToolRecord.handOvers.back()) << "finished";
            EXPECT_EQ(VPToolPaintBase::painter().targetLayer(), nullptr);
            EXPECT_EQ(History::getAndClearHint(), "Paint");
            // The rest of the gesture reaches no stroke.
            held->strokeMove(&right, mouse);
            EXPECT_FALSE(VPToolPaintBase::painter().strokeIsActive());
        }
        held->strokeRelease();
        EXPECT_EQ(History::getAndClearHint(), c.ends ? "" : "Paint");
    }
    ToolState::editor().setActiveTool(SmartReference<VPTool>());
}

// The effects of a layer leaving the tree, and of the layers below it, are let go by
// every compositor the engine holds; another layer's are kept.
TEST_F(PaintToolTest, ARemovedLayersEffectsAreLetGoByTheEnginesCompositors)
{
    SmartReference<Layer> group(new Layer), painted(new Layer), other(new Layer);
    group->addColorChild(painted, nullptr);
    painted->effect = SmartReference<LayerEffect>(new testing::RecordingEffect(1));
    const struct {
        const char* what;
        Layer* removed;
        bool released;
    } cases[] = {
        {"the layer", painted.get(), true},
        {"the group holding it", group.get(), true},
        {"another layer", other.get(), false},
    };
    LayerPainter& engine = VPToolPaintBase::painter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<testing::RecordingTileCompositor> lent(new testing::RecordingTileCompositor(painted->effect.get()));
        engine.setAlternatePaintCompositor(lent);
        VPToolPaintBase::finishStrokeIntoRemovedLayer(*c.removed);
        EXPECT_EQ(lent->released, c.released ? 1 : 0);
        engine.setAlternatePaintCompositor(SmartReference<PaintTileCompositor>());
    }
}

ToolPalette* sPaintToolPalette = nullptr;

// The stroke is laid at its brush's opacity, the palette's when a layer is edited: the
// opacity keys write the palette, and a stroke laid at a setting of its own ignored them.
// A pressure link varies the dabs' flow, never the stroke's opacity.
TEST_F(PaintToolTest, TheStrokeIsLaidAtItsBrushsOpacity)
{
    ToolPalette palette;
    sPaintToolPalette = &palette;
    struct Case {
        const char* what;
        bool palette;
        float opacity;
        uint8_t link;
        float pressure;
    };
    const Case cases[] = {
        {"the palette's brush", true, 0.3f, BrushLinkOff, 1.0f},
        {"a pressure link at a light touch", true, 0.8f, BrushLinkPressure, 0.1f},
        {"the tool's own brush without a layer", false, 0.6f, BrushLinkOff, 1.0f},
    };
    for (const Case& c : cases) {
        ToolPalette::editedSource = c.palette ? +[]() { return sPaintToolPalette; } : nullptr;
        Brush& brush = c.palette ? palette.getSettings(PaintToolBrush).brush : tool.paintSettings().brush;
        brush.setValue(BrushSlot::Size, 100.0f);
        brush.setValue(BrushSlot::Opacity, c.opacity);
        brush.opacity.pressureMode = c.link;
        Input::StylusState pen;
        pen.pressure = c.pressure;
        const SurfaceContact centre = at(0.5f, 0.5f);
        ASSERT_TRUE(tool.strokePress(&centre, pen)) << c.what;
        EXPECT_FLOAT_EQ(sPaintToolRecord.opacity, c.opacity) << c.what;
        tool.strokeRelease();
    }
    ToolPalette::editedSource = nullptr;
    sPaintToolPalette = nullptr;
}

TEST_F(PaintToolTest, APressBesideTheMeshStartsTheStrokeWhereTheDragReachesIt)
{
    ASSERT_TRUE(tool.strokePress(nullptr, mouse)) << "the press belongs to the tool";
    EXPECT_FALSE(VPToolPaintBase::painter().strokeIsActive());
    tool.strokeMove(nullptr, mouse);
    EXPECT_TRUE(sPaintToolRecord.handOvers.empty());
    const SurfaceContact centre = at(0.5f, 0.5f);
    tool.strokeMove(&centre, mouse);
    EXPECT_TRUE(VPToolPaintBase::painter().strokeIsActive());
    tool.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "Paint");

    // A press and release that never touched the surface leave no undo step.
    ASSERT_TRUE(tool.strokePress(nullptr, mouse));
    tool.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "");
}

TEST_F(PaintToolTest, WithoutATargetThePressIsLeftToTheViewport)
{
    const SurfaceContact centre = at(0.5f, 0.5f);
    sPaintToolRecord.refuse = true;
    EXPECT_FALSE(tool.strokePress(&centre, mouse));
    EXPECT_FALSE(tool.isStroking());
    EXPECT_FALSE(VPToolPaintBase::painter().strokeIsActive());
    VPToolPaintBase::ArmHook = nullptr;
    EXPECT_FALSE(tool.strokePress(&centre, mouse));
    EXPECT_EQ(sPaintToolRecord.arms, 1);
    tool.strokeRelease();
    EXPECT_EQ(History::getAndClearHint(), "");
}

TEST_F(PaintToolTest, LeavingTheToolOrCancellingEndsTheStrokeWithWhatItPainted)
{
    const SurfaceContact centre = at(0.5f, 0.5f);
    VPToolLayerEraser eraser;
    EXPECT_STREQ(eraser.getName(), "Erase");
    EXPECT_EQ(eraser.getType(), makeToolCode('L', 'P', 'E', 'R'));
    EXPECT_NE(dynamic_cast<VPToolLayerPainter*>(&eraser), nullptr) << "the painter with its erasing flag";
    ASSERT_TRUE(eraser.strokePress(&centre, mouse));
    EXPECT_TRUE(sPaintToolRecord.eraser);
    eraser.setActive(true);
    eraser.setActive(false);
    EXPECT_FALSE(eraser.isStroking());
    EXPECT_FALSE(VPToolPaintBase::painter().strokeIsActive());
    ASSERT_FALSE(sPaintToolRecord.handOvers.empty());
    EXPECT_TRUE(sPaintToolRecord.handOvers.back());
    EXPECT_EQ(History::getAndClearHint(), "Paint");

    // The painter with a stylus's eraser end erases; with its pen end it paints again.
    Input::StylusState eraserEnd;
    eraserEnd.type = 2;
    eraserEnd.pressure = 1.0f;
    ASSERT_TRUE(tool.strokePress(&centre, eraserEnd));
    EXPECT_TRUE(sPaintToolRecord.eraser);
    tool.strokeRelease();
    ASSERT_TRUE(tool.strokePress(&centre, mouse));
    EXPECT_FALSE(sPaintToolRecord.eraser);
    tool.strokeRelease();
    History::getAndClearHint();

    ToolState state;
    ASSERT_TRUE(tool.strokePress(&centre, mouse));
    tool.onCancel(state);
    EXPECT_FALSE(tool.isStroking());
    EXPECT_EQ(History::getAndClearHint(), "Paint");

    // A tool that goes away mid-stroke leaves the engine without stroke or target.
    SmartReference<VPToolLayerPainter> gone(new VPToolLayerPainter());
    ASSERT_TRUE(gone->strokePress(&centre, mouse));
    gone = nullptr;
    EXPECT_FALSE(VPToolPaintBase::painter().strokeIsActive());
    EXPECT_FALSE(VPToolPaintBase::painter().hasTarget());
}

// A flat viewport for the line and constraint steps: pixel (x, y) shows UV and world
// position (x, y) / 100 of a plane; world points with z above 0.5 lie behind the camera.
class PaintToolLineTest : public PaintToolTest {
protected:
    void SetUp() override
    {
        PaintToolTest::SetUp();
        VPToolPaintBase::lastPosValid() = false;
        VPToolPaintBase::lastViewport() = nullptr;
        castAt = [this](float x, float y, SurfaceContact& c) {
            ++casts;
            if (x < 0.0f || y < 0.0f || x > 100.0f || y > 100.0f)
                return false;
            c = at(x / 100.0f, y / 100.0f);
            c.hitPos = vec4(x / 100.0f, y / 100.0f, 0.0f, 1.0f);
            return true;
        };
        project = [](const vec4& world, vec4& pixel) {
            pixel = vec4(world.x * 100.0f, world.y * 100.0f, 0.0f, 1.0f);
            return world.z <= 0.5f;
        };
    }
    void TearDown() override
    {
        VPToolPaintBase::lastPosValid() = false;
        VPToolPaintBase::lastViewport() = nullptr;
        PaintToolTest::TearDown();
    }

    VPToolPaintBase::EventInfo event(float x, float y, uint32_t button, uint32_t modifiers,
                                     const void* viewport = &kView) const
    {
        VPToolPaintBase::EventInfo e;
        e.viewport = viewport;
        e.x = x;
        e.y = y;
        e.width = e.height = 100.0f;
        e.button = button;
        e.modifiers = modifiers;
        return e;
    }
    // A click at (x, y) with the modifiers, released at once.
    bool click(float x, float y, uint32_t modifiers, const void* viewport = &kView)
    {
        SurfaceContact hit;
        castAt(x, y, hit);
        const bool taken = tool.pressEvent(event(x, y, 1, modifiers, viewport), &hit, mouse, castAt, project);
        tool.releaseEvent(event(x, y, 1, modifiers, viewport));
        tool.strokeRelease();
        return taken;
    }

    static const int kView;
    static const int kOtherView;
    VPToolPaintBase::CastAt castAt;
    VPToolPaintBase::Project project;
    int casts = 0;
};

const int PaintToolLineTest::kView = 1;
const int PaintToolLineTest::kOtherView = 2;

TEST_F(PaintToolLineTest, AShiftClickDrawsALineFromTheLastStrokesEnd)
{
    struct Case {
        const char* name;
        vec2 first, second;   // pixels of the plain click and the Shift-click
        bool sameViewport;
        int samples;          // line samples that reached the surface; -1: a plain stroke
    };
    const Case cases[] = {
        {"80 pixels: 8 segments and 2 more", {10, 50}, {90, 50}, true, 10},
        {"5 pixels: at least two segments", {10, 50}, {15, 50}, true, 2},
        {"another viewport: a plain stroke", {10, 50}, {90, 50}, false, -1},
        {"the same point: nothing", {10, 50}, {10, 50}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(click(c.first.x, c.first.y, 0));
        History::getAndClearHint();
        sPaintToolRecord.handOvers.clear();
        casts = 0;
        const void* where = c.sameViewport ? static_cast<const void*>(&kView) : static_cast<const void*>(&kOtherView);
        SurfaceContact hit;
        castAt(c.second.x, c.second.y, hit);
        casts = 0;
        ASSERT_TRUE(tool.pressEvent(event(c.second.x, c.second.y, 1, 1, where), &hit, mouse, castAt, project));
        EXPECT_EQ(VPToolPaintBase::painter().strokeIsActive(), c.samples != 0);
        if (c.samples > 0)
            EXPECT_EQ(casts, c.samples + 1) << "the start, then every sample";
        else
            EXPECT_EQ(casts, 0);
        tool.releaseEvent(event(c.second.x, c.second.y, 1, 1, where));
        tool.strokeRelease();
        EXPECT_EQ(History::getAndClearHint(), c.samples != 0 ? "Paint" : "");
        EXPECT_EQ(VPToolPaintBase::lastStrokePos(), hit.hitPos);
    }
}

// A slow tick hands the tool one drag event for a long stretch of the pointer's path.
// Here the plane's UVs wrap at x = 60 (a seam): walked in UV from the press to the one
// drag, the stroke would jump the seam and lay nothing between them; cast again every
// few pixels, it paints to within a dab of the seam on both sides.
TEST_F(PaintToolLineTest, ADragMergedIntoOneEventPaintsThePathUpToTheSeam)
{
    castAt = [this](float x, float y, SurfaceContact& c) {
        ++casts;
        if (x < 0.0f || y < 0.0f || x > 100.0f || y > 100.0f)
            return false;
        const float u = 0.95f + (x - 10.0f) / 1000.0f;
        c = at(u < 1.0f ? u : u - 1.0f, y / 100.0f);
        // One world unit per UV unit, the painter's scale for a scene it was given no
        // meshes of: only the wrap is out of proportion.
        c.hitPos = vec4((x - 10.0f) / 1000.0f, y / 100.0f, 0.0f, 1.0f);
        return true;
    };
    struct Case {
        const char* name;
        const void* dragViewport;
        bool bothSides;
    };
    const Case cases[] = {
        {"the path there is cast again", &kView, true},
        {"an event of another viewport is not walked to", &kOtherView, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceContact press, drag;
        castAt(10.0f, 50.0f, press);
        castAt(90.0f, 50.0f, drag);
        ASSERT_TRUE(tool.pressEvent(event(10.0f, 50.0f, 1, 0), &press, mouse, castAt, project));
        tool.moveEvent(event(90.0f, 50.0f, 1, 0, c.dragViewport), &drag, mouse, castAt);
        tool.strokeRelease();
        float beforeSeam = 0.0f, afterSeam = 1.0f;
        for (const StrokePoint& dab : VPToolPaintBase::painter().getPaintStroke().paintedPoints) {
            const float u = dab.uvPosition.x;
            if (u >= 0.5f)
                beforeSeam = std::max(beforeSeam, u);
            else
                afterSeam = std::min(afterSeam, u);
        }
        EXPECT_EQ(beforeSeam > 0.98f && afterSeam < 0.02f, c.bothSides)
            << "dabs reach u " << beforeSeam << " before the seam and start at " << afterSeam << " after it";
    }
}

TEST_F(PaintToolLineTest, LinesAreBoundedAndNeedBothEndsInView)
{
    ASSERT_TRUE(click(50, 50, 0));
    // An end projected a million pixels away: the start, then no more samples than a
    // tenth of the viewport's diagonal plus the two every line has.
    casts = 0;
    const VPToolPaintBase::EventInfo e = event(50, 50, 1, 1);
    EXPECT_EQ(tool.drawLine(vec4(0.5f, 0.5f, 0, 1), vec4(10000.0f, 0.5f, 0, 1), e, castAt, project), 0);
    EXPECT_EQ(casts, 1 + int(std::sqrt(2.0f) * 100.0f / 10.0f) + 2);
    tool.strokeRelease();
    History::getAndClearHint();

    casts = 0;
    EXPECT_EQ(tool.drawLine(vec4(0.5f, 0.5f, 0, 1), vec4(0.2f, 0.5f, 1.0f, 1), e, castAt, project), 0);
    EXPECT_EQ(casts, 0) << "an end behind the camera draws nothing";
    EXPECT_FALSE(VPToolPaintBase::painter().strokeIsActive());
    // A start off the surface draws nothing either.
    EXPECT_EQ(tool.drawLine(vec4(-0.5f, 0.5f, 0, 1), vec4(0.2f, 0.5f, 0, 1), e, castAt, project), 0);
    EXPECT_FALSE(VPToolPaintBase::painter().strokeIsActive());
}

TEST_F(PaintToolLineTest, TheLinePreviewShowsOnlyWhenAShiftClickWouldDrawIt)
{
    ASSERT_TRUE(click(20.0f, 20.0f, 0));  // the last stroke ends at (0.2, 0.2, 0) in kView
    SurfaceContact over;
    castAt(60.0f, 20.0f, over);
    struct Case {
        const char* what;
        bool shift;
        const void* hoverViewport;
        bool overSurface;
        const void* drawnIn;
        bool shown;
    };
    const Case cases[] = {
        {"Shift over the surface", true, &kView, true, &kView, true},
        {"without Shift", false, &kView, true, &kView, false},
        {"the pointer beside the mesh", true, &kView, false, &kView, false},
        {"another viewport than the stroke's", true, &kOtherView, true, &kOtherView, false},
        {"drawn in another viewport than the pointer's", true, &kView, true, &kOtherView, false},
    };
    for (const Case& c : cases) {
        tool.checkShift(c.shift, vec4(60, 20, 0, 0));
        tool.setHover(c.hoverViewport, c.overSurface ? &over : nullptr);
        vec4 from, to;
        ASSERT_EQ(tool.linePreview(c.drawnIn, from, to), c.shown) << c.what;
        if (c.shown) {
            EXPECT_EQ(from, vec4(0.2f, 0.2f, 0.0f, 1.0f)) << c.what;
            EXPECT_EQ(to, over.hitPos) << c.what;
        }
    }
    // A last stroke end at the origin counts as none.
    VPToolPaintBase::lastStrokePos() = vec4(0, 0, 0, 1);
    tool.checkShift(true, vec4(60, 20, 0, 0));
    tool.setHover(&kView, &over);
    vec4 from, to;
    EXPECT_FALSE(tool.linePreview(&kView, from, to));
}

TEST_F(PaintToolLineTest, ShiftDragsKeepToTheFirstDirectionBeyondTheDeadZone)
{
    struct Case {
        const char* name;
        std::vector<vec2> drags;  // offsets from the anchor at (50, 50)
        vec2 direction;
    };
    const Case cases[] = {
        {"inside 5 pixels: on the anchor", {{3, 2}}, {0, 0}},
        {"along (1, 1): the rising diagonal", {{10, 10}}, {0.707f, 0.707f}},
        {"along (1, 0): horizontal beats the diagonal", {{10, 0}}, {1, 0}},
        {"across the other diagonal: falling", {{-8, 8}}, {0.707f, -0.707f}},
        {"the first choice holds", {{12, 1}, {2, 30}}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SurfaceContact centre = at(0.5f, 0.5f);
        ASSERT_TRUE(tool.pressEvent(event(50, 50, 1, 0), &centre, mouse, castAt, project));
        float x = 0, y = 0;
        for (const vec2& d : c.drags) {
            x = 50 + d.x;
            y = 50 + d.y;
            tool.checkShift(true, vec4(x, y, 0, 0));
            tool.constrainPoint(x, y);
        }
        EXPECT_NEAR(tool.constraintDirection().x, c.direction.x, 1e-6f);
        EXPECT_NEAR(tool.constraintDirection().y, c.direction.y, 1e-6f);
        // On the line through the anchor: the drag's component along the direction.
        const vec2 d = c.drags.back();
        const float t = d.x * c.direction.x + d.y * c.direction.y;
        EXPECT_NEAR(x - 50, c.direction.x * t, 1e-4f);
        EXPECT_NEAR(y - 50, c.direction.y * t, 1e-4f);
        tool.strokeRelease();
        tool.checkShift(false, vec4(0, 0, 0, 0));
        EXPECT_EQ(tool.constraintDirection(), vec4(0, 0, 0, 0)) << "dropped after the stroke";
    }
}

TEST_F(PaintToolLineTest, ARightPressWithControlIsTheBrushesAndPaintsNothing)
{
    const SurfaceContact centre = at(0.5f, 0.5f);
    EXPECT_TRUE(tool.pressEvent(event(50, 50, 3, 2), &centre, mouse, castAt, project));
    EXPECT_FALSE(VPToolPaintBase::painter().strokeIsActive());
    EXPECT_FALSE(tool.pressEvent(event(50, 50, 3, 0), &centre, mouse, castAt, project));
    EXPECT_FALSE(tool.pressEvent(event(50, 50, 2, 0), &centre, mouse, castAt, project));
    EXPECT_EQ(sPaintToolRecord.arms, 0);
    // Leaving the tool, or Escape, forgets where a line would start; Shift held between
    // events keeps the line mode.
    ASSERT_TRUE(click(50, 50, 0));
    EXPECT_TRUE(VPToolPaintBase::lastPosValid());
    tool.setActive(true);
    tool.setActive(false);
    EXPECT_FALSE(VPToolPaintBase::lastPosValid());
    ASSERT_TRUE(click(50, 50, 0));
    Input keys;
    keys.keys[Input::Escape].down = keys.keys[Input::Escape].pressed = true;
    tool.globalInputKey(keys);
    EXPECT_FALSE(VPToolPaintBase::lastPosValid());
    EXPECT_FALSE(tool.lineMode());
}

TEST_F(PaintToolTest, TheCrosshairShowsOverPaintableMeshesOnly)
{
    VPToolPaintBase::GeometryAtPixelHook = [](Viewport*, float x, float, vec4& position) {
        position = vec4(x, 0, 0, 1);
        return x < 50.0f;
    };
    int viewportStandIn = 0;
    Viewport* viewport = reinterpret_cast<Viewport*>(&viewportStandIn);
    EXPECT_EQ(tool.getMouseCursor(viewport, 10, 10), 2);
    EXPECT_EQ(tool.getMouseCursor(viewport, 80, 10), 0);
    EXPECT_EQ(tool.getMouseCursor(nullptr, 10, 10), 0) << "no viewport: the arrow";
    vec4 position;
    EXPECT_FALSE(VPToolPaintBase::projectGeometryAtPixel(viewport, 80, 10, position));
    EXPECT_EQ(position.x, 80.0f) << "the sampled position is written either way";
    VPToolPaintBase::GeometryAtPixelHook = nullptr;
    EXPECT_EQ(tool.getMouseCursor(viewport, 10, 10), 0);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

TEST_F(PaintToolTest, SmudgeStrokesRunTheTransferFromTheFirstContactToTheRelease)
{
    VPToolSmudge smudge;
    EXPECT_STREQ(smudge.getName(), "Smudge");
    EXPECT_EQ(smudge.getType(), makeToolCode('S', 'M', 'D', 'G'));
    EXPECT_FALSE(smudge.isEraser());
    smudge.paintSettings().brush.setValue(BrushSlot::Size, 100.0f);
    smudge.paintSettings().brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);

    struct Case {
        const char* what;
        uint32_t button;
        bool transferRunning;
        bool starts;
    };
    const Case cases[] = {
        {"left press", 1, false, true},
        {"right press", 3, false, false},
        {"middle press", 2, false, false},
        {"left press while a transfer runs", 1, true, false},
    };
    for (const Case& c : cases) {
        VPToolSmudge::transfer().startRunning(c.transferRunning);
        VPToolPaintBase::EventInfo e;
        e.button = c.button;
        EXPECT_EQ(smudge.smudgePress(e), c.starts) << c.what;
        if (c.starts)
            EXPECT_EQ(smudge.paintSettings().brush.projection.mode(), BrushProjectionMode::Sticker)
                << c.what << ": the press lays the brush as a sticker, whatever was chosen";
        else
            EXPECT_EQ(smudge.paintSettings().brush.projection.mode(), BrushProjectionMode::UV) << c.what;
        smudge.paintSettings().brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
    }
    VPToolSmudge::transfer().startRunning(false);

    // A stroke: the transfer runs from the first contact to the release; the layer's
    // target is handed the stroke (it smudges with the dabs, never laying a colour).
    const int runs = VPToolSmudge::transfer().runs();
    const SurfaceContact centre = at(0.5f, 0.5f), right = at(0.6f, 0.5f);
    ASSERT_TRUE(smudge.strokePress(nullptr, mouse));
    EXPECT_FALSE(VPToolSmudge::transfer().isRunning()) << "not before the stroke reaches the surface";
    smudge.strokeMove(&centre, mouse);
    EXPECT_TRUE(VPToolSmudge::transfer().isRunning());
    smudge.strokeMove(&right, mouse);
    smudge.strokeRelease();
    EXPECT_FALSE(VPToolSmudge::transfer().isRunning());
    EXPECT_EQ(VPToolSmudge::transfer().runs(), runs + 1);
    EXPECT_EQ(sPaintToolRecord.arms, 1);
    EXPECT_FALSE(sPaintToolRecord.eraser);
    ASSERT_FALSE(sPaintToolRecord.handOvers.empty());
    EXPECT_TRUE(sPaintToolRecord.handOvers.back()) << "the last hand-over ends the stroke";
    EXPECT_TRUE(VPToolPaintBase::painter().getPaintStroke().spacingHook) << "the smudge spaces its own dabs";

    // The brush's stroke after it is spaced by the brush again.
    ASSERT_TRUE(tool.strokePress(nullptr, mouse));
    tool.strokeMove(&centre, mouse);
    tool.strokeRelease();
    EXPECT_FALSE(VPToolPaintBase::painter().getPaintStroke().spacingHook);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

TEST_F(PaintToolTest, TappingZTogglesTheStencilAndShiftTurnsItIn45DegreeSteps)
{
    struct Tap {
        const char* what;
        bool ctrl, alt, cmd, shift, dragBeforeRelease;
        bool toggles;
    };
    const Tap taps[] = {
        {"a clean tap", false, false, false, false, false, true},
        {"with Ctrl", true, false, false, false, false, false},
        {"with Alt", false, true, false, false, false, false},
        {"with Super", false, false, true, false, false, false},
        {"with Shift", false, false, false, true, false, false},
        {"a drag before the release", false, false, false, false, true, false},
    };
    for (const Tap& t : taps) {
        const bool before = tool.paintSettings().brush.stencil.enabled;
        tool.checkShift(t.shift, vec4(0, 0, 0, 0));
        tool.adjustKeys(true, true, false, t.ctrl, t.alt, t.cmd);
        EXPECT_TRUE(tool.adjustKeyDown()) << t.what;
        if (t.dragBeforeRelease)
            tool.stencilRotationDrag(0.0f);
        tool.adjustKeys(false, false, true, false, false, false);
        EXPECT_FALSE(tool.adjustKeyDown()) << t.what;
        EXPECT_EQ(tool.paintSettings().brush.stencil.enabled != before, t.toggles) << t.what;
        tool.checkShift(false, vec4(0, 0, 0, 0));
    }

    struct Step {
        float accumulated;
        float value;
    };
    for (const Step& s : {Step{22.5f, 45.0f}, Step{22.4f, 0.0f}, Step{-22.5f, -45.0f}, Step{67.0f, 45.0f},
                          Step{100.0f, 90.0f}})
        EXPECT_FLOAT_EQ(VPToolLayerPainter::stencilRotationValue(s.accumulated, true), s.value) << s.accumulated;
    EXPECT_FLOAT_EQ(VPToolLayerPainter::stencilRotationValue(22.4f, false), 22.4f);

    // Half a degree a whole pixel of combined movement; with Shift, 45 degree steps.
    BrushStencilSettings& stencil = tool.paintSettings().brush.stencil;
    stencil.rotation = 10.0f;
    tool.beginStencilRotation();
    tool.stencilRotationDrag(4.7f);  // 4 steps
    EXPECT_FLOAT_EQ(stencil.rotation, 12.0f);
    tool.stencilRotationDrag(-0.9f);  // truncates to nothing
    EXPECT_FLOAT_EQ(stencil.rotation, 12.0f);
    tool.checkShift(true, vec4(0, 0, 0, 0));
    tool.stencilRotationDrag(21.0f);  // 12 + 10.5 = 22.5 rounds to 45
    EXPECT_FLOAT_EQ(stencil.rotation, 45.0f);
    tool.stencilRotationDrag(-1.0f);  // 22.0 rounds to 0
    EXPECT_FLOAT_EQ(stencil.rotation, 0.0f);
    tool.checkShift(false, vec4(0, 0, 0, 0));
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

ToolPalette* sShortcutPalette = nullptr;

// The painter whose quick brush changes go to an editor of the test's.
class ShortcutPainter : public VPToolLayerPainter {
public:
    BrushEditor* editor = nullptr;
    BrushEditor* getWindowEditor() const override { return editor; }
};

// The drag shortcuts change the palette's brush through the brush editor, one nudge per
// whole pixel of dx + dy; what is not theirs is left to the stroke.
TEST(PainterDragShortcuts, EachPixelOfTheDragNudgesTheBrushOrItsStencil)
{
    ToolPalette palette;
    sShortcutPalette = &palette;
    ToolPalette::editedSource = []() { return sShortcutPalette; };
    BrushEditor editor;
    ShortcutPainter tool;
    tool.editor = &editor;
    const Brush& brush = palette.getSettings(PaintToolBrush).brush;

    struct Case {
        const char* what;
        bool adjustKey;
        uint32_t button, modifiers;
        vec4 delta;
        bool handled;
        float size, angle, stencilRotation, tileU, offsetX;  // changes
    };
    const float grow3 = 1.0f / (1.02f * 1.02f * 1.02f) - 1.0f;
    const Case cases[] = {
        {"Ctrl right drag: 2.9 px is 2 fine size steps", false, 3, 2, vec4(2.0f, 0.9f, 0, 0), true, 1, 0, 0, 0, 0},
        {"Ctrl Shift right drag turns the brush", false, 3, 3, vec4(-1.0f, -2.0f, 0, 0), true, 0, -3, 0, 0, 0},
        {"under a pixel: handled, nothing changes", false, 3, 2, vec4(0.4f, 0.4f, 0, 0), true, 0, 0, 0, 0, 0},
        {"a plain drag is the stroke's", false, 1, 0, vec4(5.0f, 0, 0, 0), false, 0, 0, 0, 0, 0},
        {"Z right drag scales the stencil", true, 3, 0, vec4(3.0f, 0, 0, 0), true, 0, 0, 0, grow3, 0},
        {"Z middle drag moves it by the viewport's height", true, 2, 0, vec4(20.0f, 0, 0, 0), true, 0, 0, 0, 0, 0.2f},
        {"Z Shift Ctrl left drag moves it too", true, 1, 3, vec4(-10.0f, 0, 0, 0), true, 0, 0, 0, 0, -0.1f},
        {"Z left drag turns it half a degree a pixel", true, 1, 0, vec4(3.0f, 1.0f, 0, 0), true, 0, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        tool.adjustKeys(c.adjustKey, false, false, false, false, false);
        tool.beginStencilRotation();
        const Brush before = brush;
        EXPECT_EQ(tool.checkDragShortcuts(c.button, c.delta, c.modifiers, 100.0f), c.handled) << c.what;
        EXPECT_EQ(brush.value(BrushSlot::Size) != before.value(BrushSlot::Size), c.size != 0.0f) << c.what;
        if (c.size > 0.0f) {
            EXPECT_GT(brush.value(BrushSlot::Size), before.value(BrushSlot::Size)) << c.what;
        }
        // The angle wraps round the circle.
        const float turned = brush.value(BrushSlot::Angle) - before.value(BrushSlot::Angle);
        EXPECT_NEAR(std::remainder(turned, 360.0f), c.angle, 1e-4f) << c.what;
        EXPECT_FLOAT_EQ(brush.stencil.rotation - before.stencil.rotation, c.stencilRotation) << c.what;
        EXPECT_NEAR(brush.stencil.tileU / before.stencil.tileU - 1.0f, c.tileU, 1e-5f) << c.what;
        EXPECT_NEAR(brush.stencil.offsetX - before.stencil.offsetX, c.offsetX, 1e-6f) << c.what;
    }

    // Without the editor the brush drag is still taken (no paint), the stencil's is not.
    tool.editor = nullptr;
    tool.adjustKeys(true, false, false, false, false, false);
    EXPECT_TRUE(tool.checkDragShortcuts(3, vec4(4.0f, 0, 0, 0), 2, 100.0f));
    EXPECT_FALSE(tool.checkDragShortcuts(3, vec4(4.0f, 0, 0, 0), 0, 100.0f));
    ToolPalette::editedSource = nullptr;
    sShortcutPalette = nullptr;
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The viewport the trace hooks below stand for: its view key and what its cast finds.
uint64_t gTraceView = 1;
int gTraceCasts = 0;
bool gTraceOverSurface = true;

bool traceTestViewKey(Viewport* viewport, uint64_t& key)
{
    key = gTraceView;
    return viewport != nullptr;
}

bool traceTestCast(Viewport*, float x, float y, SurfaceContact& contact)
{
    ++gTraceCasts;
    contact.hitPos = vec4(x / 100.0f, y / 100.0f, float(gTraceView), 1.0f);
    return gTraceOverSurface;
}

// A still pointer: the tick re-traces once after the camera or the brush changed, never
// while nothing changed, never while a stroke runs, and nothing once its viewport went.
TEST_F(PaintToolTest, AStillPointerIsTracedAgainWhenTheViewOrTheBrushChanges)
{
    VPToolPaintBase::ViewKeyHook = &traceTestViewKey;
    VPToolPaintBase::CastInViewportHook = &traceTestCast;
    gTraceView = 1;
    gTraceCasts = 0;
    gTraceOverSurface = true;
    auto* viewport = reinterpret_cast<Viewport*>(&gTraceView);  // never dereferenced by the hooks
    tool.setTrace(viewport, 30.0f, 40.0f);

    EXPECT_FALSE(tool.checkUpdateTrace()) << "nothing changed";
    gTraceView = 2;  // the camera orbits
    EXPECT_TRUE(tool.checkUpdateTrace());
    EXPECT_EQ(gTraceCasts, 1);
    EXPECT_TRUE(tool.hoverHit());
    EXPECT_EQ(tool.hoverPosition(), vec4(0.3f, 0.4f, 2.0f, 1.0f)) << "traced where the pointer rests";
    EXPECT_FALSE(tool.checkUpdateTrace()) << "once per change";

    tool.paintSettings().brush.setValue(BrushSlot::Size, 40.0f);
    EXPECT_TRUE(tool.checkUpdateTrace()) << "the brush changed";
    EXPECT_EQ(gTraceCasts, 2);

    gTraceOverSurface = false;
    gTraceView = 3;
    EXPECT_TRUE(tool.checkUpdateTrace());
    EXPECT_FALSE(tool.hoverHit()) << "the camera turned the surface away from the pointer";

    const SurfaceContact centre = at(0.5f, 0.5f);
    ASSERT_TRUE(tool.strokePress(&centre, mouse));
    gTraceView = 4;
    EXPECT_FALSE(tool.checkUpdateTrace()) << "a stroke traces with its own events";
    tool.strokeRelease();

    tool.viewportGettingDeleted(viewport);
    gTraceView = 5;
    EXPECT_FALSE(tool.checkUpdateTrace());
    EXPECT_EQ(gTraceCasts, 3);

    // The key folds the view key's bytes into the brush's hash: any byte of either counts.
    EXPECT_NE(VPToolLayerPainter::traceKey(1, 7), VPToolLayerPainter::traceKey(1u << 24, 7));
    EXPECT_NE(VPToolLayerPainter::traceKey(1, 7), VPToolLayerPainter::traceKey(1, 8));
    VPToolPaintBase::ViewKeyHook = nullptr;
    VPToolPaintBase::CastInViewportHook = nullptr;
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The canvas event the fake canvas describes: its button and the UV under the pointer.
struct PaintCanvasEvent {
    uint32_t button = 1;
    float u = 0.5f, v = 0.5f;
    uint32_t modifiers = 0;
    Input::StylusState stylus{0, 1.0f, 0.0f, 0.0f, 0.0f};
};
PaintCanvasEvent sPaintCanvasEvent;

bool paintToolTestCanvas(const CanvasInputParams&, VPToolPaintBase::EventInfo& e, vec2& uv)
{
    e.viewport = &sPaintCanvasEvent;
    e.x = sPaintCanvasEvent.u * 256.0f;
    e.y = sPaintCanvasEvent.v * 256.0f;
    e.width = e.height = 256.0f;
    e.button = sPaintCanvasEvent.button;
    e.modifiers = sPaintCanvasEvent.modifiers;
    e.stylus = sPaintCanvasEvent.stylus;
    uv = vec2(sPaintCanvasEvent.u, sPaintCanvasEvent.v);
    return std::isfinite(uv.x) && std::isfinite(uv.y);
}

// A canvas stroke paints with the pen the canvas saw: a light touch with size linked to
// pressure draws a narrower stroke than a full one, and the eraser end erases.
TEST_F(PaintToolTest, ACanvasStrokeTakesThePensPressureAndItsEraserEnd)
{
    VPToolPaintBase::CanvasDescribeHook = &paintToolTestCanvas;
    ASSERT_EQ(InputSmoother::CanvasDescribeHook, nullptr);
    tool.onActivate();
    VPToolPaintBase::painter().update();
    Brush& brush = tool.paintSettings().brush;
    brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
    brush.size.pressureMode = BrushLinkPressure;
    alignas(16) static const unsigned char kNoParams[64] = {};
    const CanvasInputParams& params = *reinterpret_cast<const CanvasInputParams*>(kNoParams);
    // Rows the stroke covers in the middle column of the 64 x 64 target.
    const auto width = []() {
        int rows = 0;
        for (int y = 0; y < 64; ++y)
            rows += sPaintToolRecord.coverage.empty() || !(sPaintToolRecord.coverage[size_t(y) * 64 + 32] > 0.0f)
                        ? 0
                        : 1;
        return rows;
    };
    struct Case {
        const char* what;
        int32_t type;
        float pressure;
    };
    const Case cases[] = {{"a mouse", 0, 1.0f}, {"a pen pressed lightly", 1, 0.2f}, {"the eraser end", 2, 1.0f}};
    int widths[3] = {};
    bool erased[3] = {};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].what);
        sPaintToolRecord = PaintToolRecord();
        sPaintCanvasEvent = PaintCanvasEvent{1, 0.4f, 0.5f};
        sPaintCanvasEvent.stylus.type = cases[i].type;
        sPaintCanvasEvent.stylus.pressure = cases[i].pressure;
        ASSERT_TRUE(tool.canvasMouseDown(params));
        for (int step = 1; step <= 4; ++step) {
            sPaintCanvasEvent.u = 0.4f + 0.05f * float(step);
            tool.canvasMouseDrag(params);
        }
        tool.canvasMouseUp(params);
        widths[i] = width();
        erased[i] = sPaintToolRecord.eraser;
        History::getAndClearHint();
    }
    EXPECT_GT(widths[0], 0);
    EXPECT_LT(widths[1], widths[0]) << "a light touch narrows the stroke";
    EXPECT_GT(widths[1], 0);
    EXPECT_FALSE(erased[0]);
    EXPECT_FALSE(erased[1]);
    EXPECT_TRUE(erased[2]) << "the pen's eraser end erases";
    tool.onDeactivate();
    VPToolPaintBase::painter().update();
}

// The fake canvas shows a mesh left of u = 0.8, facing +z, at (u, v, 0).
bool paintToolTestCanvasContactAt(const CanvasInputParams&, const vec2& uv, SurfaceContact& contact)
{
    if (!(uv.x < 0.8f))
        return false;
    contact = SurfaceContact();
    contact.uv = vec4(uv.x, uv.y, 0, 0);
    contact.hitPos = vec4(uv.x, uv.y, 0, 1);
    contact.normal = contact.faceN = vec4(0, 0, 1, 0);
    return true;
}

// A canvas stroke paints at the UV under the pointer and is one undo step, with a brush
// in UV projection or with one cast onto the meshes over a mesh; another button is not
// the painter's, a cast brush beside every mesh and a UV that is no number paint nothing
// and leave no step.
TEST_F(PaintToolTest, ACanvasStrokePaintsAtTheUVUnderThePointer)
{
    VPToolPaintBase::CanvasDescribeHook = &paintToolTestCanvas;
    VPToolPaintBase::CanvasContactAtHook = &paintToolTestCanvasContactAt;
    // The smoother's canvas description is the viewports' to give: without it drags
    // reach the stroke unsmoothed.
    ASSERT_EQ(InputSmoother::CanvasDescribeHook, nullptr);
    // The canvas paints with the buffers an active tool keeps armed (a tick later).
    tool.onActivate();
    VPToolPaintBase::painter().update();
    struct Case {
        const char* what;
        uint32_t button;
        BrushProjectionMode projection;
        float u;
        bool taken, paints;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"a left drag with a UV brush", 1, BrushProjectionMode::UV, 0.5f, true, true},
        {"the right button", 3, BrushProjectionMode::UV, 0.5f, false, false},
        {"a brush cast onto the meshes, over a mesh", 1, BrushProjectionMode::Tangent, 0.5f, true, true},
        {"a brush cast onto the meshes, beside every mesh", 1, BrushProjectionMode::Tangent, 0.9f, true, false},
        {"a UV that is no number", 1, BrushProjectionMode::UV, nan, false, false},
    };
    // The fake canvas reads its own event, never the parameters.
    alignas(16) static const unsigned char kNoParams[64] = {};
    const CanvasInputParams& params = *reinterpret_cast<const CanvasInputParams*>(kNoParams);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sPaintToolRecord = PaintToolRecord();
        tool.paintSettings().brush.projection.projectionMode = uint8_t(c.projection);
        sPaintCanvasEvent = PaintCanvasEvent{c.button, c.u, 0.5f};
        EXPECT_EQ(tool.canvasMouseDown(params), c.taken);
        sPaintCanvasEvent.u = std::isfinite(c.u) ? 0.6f : nan;
        tool.canvasMouseDrag(params);
        EXPECT_EQ(VPToolPaintBase::painter().strokeIsActive(), c.paints);
        tool.canvasMouseUp(params);
        EXPECT_FALSE(tool.isStroking());
        EXPECT_FALSE(VPToolPaintBase::painter().strokeIsActive());
        EXPECT_EQ(!sPaintToolRecord.handOvers.empty(), c.paints);
        if (c.paints) {
            EXPECT_TRUE(sPaintToolRecord.handOvers.back()) << "the release finishes the stroke";
            EXPECT_GT(sPaintToolRecord.centreCoverage, 0.5f) << "painted where the press was";
        }
        EXPECT_EQ(History::getAndClearHint(), c.paints ? "Paint" : "");
    }
    tool.onDeactivate();
    VPToolPaintBase::painter().update();
}

// A canvas stroke's press and drags hand the engine the canvas's view of the UV (the
// stencil is laid over it), and say the stroke is the canvas's; a later stroke in a 3D
// view is the viewport's again. Without the canvas's service the stroke has no view.
TEST_F(PaintToolTest, ACanvasStrokeGivesTheEngineTheCanvassViewOfTheUV)
{
    VPToolPaintBase::CanvasDescribeHook = &paintToolTestCanvas;
    tool.onActivate();
    LayerPainter& engine = VPToolPaintBase::painter();
    engine.update();
    tool.paintSettings().brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
    alignas(16) static const unsigned char kNoParams[64] = {};
    const CanvasInputParams& params = *reinterpret_cast<const CanvasInputParams*>(kNoParams);
    static float sBias = -1.0f;
    VPToolPaintBase::CanvasInputUVToClipHook = [](const CanvasInputParams&, float scaleBias[4]) {
        scaleBias[0] = 4.0f, scaleBias[1] = 2.0f, scaleBias[2] = sBias, scaleBias[3] = -1.5f;
        return true;
    };
    sPaintCanvasEvent = PaintCanvasEvent{1, 0.4f, 0.5f};
    ASSERT_TRUE(tool.canvasMouseDown(params));
    EXPECT_FALSE(engine.paintingInViewport());
    ASSERT_TRUE(engine.hasScreenView());
    const matrix& view = engine.screenViewProjection();
    EXPECT_FLOAT_EQ(view.m[0], 4.0f);
    EXPECT_FLOAT_EQ(view.m[5], 2.0f);
    EXPECT_FLOAT_EQ(view.m[12], -1.0f);
    EXPECT_FLOAT_EQ(view.m[13], -1.5f);
    // The canvas panned mid-stroke: the drag takes its view.
    sBias = -2.0f;
    sPaintCanvasEvent.u = 0.5f;
    tool.canvasMouseDrag(params);
    EXPECT_FLOAT_EQ(engine.screenViewProjection().m[12], -2.0f);
    tool.canvasMouseUp(params);
    History::getAndClearHint();

    VPToolPaintBase::CanvasInputUVToClipHook = nullptr;
    ASSERT_TRUE(tool.canvasMouseDown(params));
    EXPECT_FALSE(engine.hasScreenView()) << "no canvas service";
    tool.canvasMouseUp(params);
    History::getAndClearHint();

    VPToolPaintBase::CastHook = [](const VPInputParams&, SurfaceContact& c, Input::StylusState&) {
        c.uv = vec4(0.5f, 0.5f, 0, 0);
        return true;
    };
    EXPECT_TRUE(tool.mouseDown(VPInputParams()));
    EXPECT_TRUE(engine.paintingInViewport()) << "a 3D view's stroke";
    tool.mouseUp(VPInputParams());
    VPToolPaintBase::CastHook = nullptr;
    tool.onDeactivate();
    engine.update();
}

// The fake canvas's points are its UV times 256.
bool paintToolTestCanvasUVAt(const CanvasInputParams&, float x, float y, vec2& uv)
{
    uv = vec2(x / 256.0f, y / 256.0f);
    return true;
}

bool paintToolTestCanvasPointAt(const CanvasInputParams&, const vec2& uv, float& x, float& y)
{
    x = uv.x * 256.0f;
    y = uv.y * 256.0f;
    return true;
}

// Shift on the canvas: a Shift press draws the line from the last canvas stroke's end, a
// Shift drag keeps to the line chosen from its anchor, as in the viewports.
TEST_F(PaintToolTest, ShiftLinesAndConstrainedDragsOnTheCanvas)
{
    VPToolPaintBase::CanvasDescribeHook = &paintToolTestCanvas;
    VPToolPaintBase::CanvasUVAtHook = &paintToolTestCanvasUVAt;
    VPToolPaintBase::CanvasPointAtHook = &paintToolTestCanvasPointAt;
    tool.onActivate();
    VPToolPaintBase::painter().update();
    tool.paintSettings().brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
    alignas(16) static const unsigned char kNoParams[64] = {};
    const CanvasInputParams& params = *reinterpret_cast<const CanvasInputParams*>(kNoParams);
    const auto at = [](int x, int y) { return sPaintToolRecord.coverage[size_t(y) * 64 + size_t(x)]; };
    const auto click = [&](float u, float v, uint32_t modifiers) {
        sPaintCanvasEvent = PaintCanvasEvent{1, u, v, modifiers};
        EXPECT_TRUE(tool.canvasMouseDown(params));
        tool.canvasMouseUp(params);
    };

    struct Case {
        const char* what;
        uint32_t modifiers;
        bool line;
    };
    const Case cases[] = {{"a plain second click", 0, false}, {"a Shift click", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        click(0.2f, 0.2f, 0);
        sPaintToolRecord = PaintToolRecord();
        click(0.8f, 0.8f, c.modifiers);
        ASSERT_FALSE(sPaintToolRecord.coverage.empty());
        EXPECT_GT(at(51, 51), 0.5f) << "the click's own end";
        EXPECT_EQ(at(32, 32) > 0.5f, c.line) << "the middle of the line";
        EXPECT_EQ(at(20, 20) > 0.5f, c.line) << "a third of the way";
        EXPECT_LT(at(51, 13), 0.01f) << "off the line";
        EXPECT_EQ(History::getAndClearHint(), "Paint");
    }

    // A Shift drag: 115 points right and 31 up from its press is kept horizontal.
    sPaintToolRecord = PaintToolRecord();
    sPaintCanvasEvent = PaintCanvasEvent{1, 0.25f, 0.5f, 0};
    ASSERT_TRUE(tool.canvasMouseDown(params));
    sPaintCanvasEvent = PaintCanvasEvent{1, 0.7f, 0.62f, 1};
    tool.canvasMouseDrag(params);
    EXPECT_NE(tool.constraintDirection().x, 0.0f);
    EXPECT_EQ(tool.constraintDirection().y, 0.0f);
    tool.canvasMouseUp(params);
    ASSERT_FALSE(sPaintToolRecord.coverage.empty());
    EXPECT_GT(at(44, 32), 0.5f) << "the kept end, on the press's row";
    EXPECT_LT(at(44, 40), at(44, 32) * 0.5f) << "not where the pointer went";

    // A canvas move follows Shift and the UV under the pointer; with Shift held the
    // preview shows the line a click would draw, from the last stroke's end.
    vec2 from, to;
    EXPECT_FALSE(tool.canvasLinePreview(&sPaintCanvasEvent, from, to)) << "no move in the canvas yet";
    sPaintCanvasEvent = PaintCanvasEvent{0, 0.3f, 0.4f, 1};
    tool.canvasMouseMove(params);
    EXPECT_TRUE(tool.lineMode());
    EXPECT_FLOAT_EQ(tool.canvasHoverUV().x, 0.3f);
    EXPECT_FLOAT_EQ(tool.canvasHoverUV().y, 0.4f);
    ASSERT_TRUE(tool.canvasLinePreview(&sPaintCanvasEvent, from, to));
    EXPECT_FLOAT_EQ(from.x, 0.7f) << "the kept end of the last stroke, not where the pointer was let go";
    EXPECT_FLOAT_EQ(from.y, 0.5f);
    EXPECT_FLOAT_EQ(to.x, 0.3f);
    EXPECT_FLOAT_EQ(to.y, 0.4f);
    EXPECT_FALSE(tool.canvasLinePreview(&params, from, to)) << "another canvas";
    sPaintCanvasEvent.modifiers = 0;
    tool.canvasMouseMove(params);
    EXPECT_FALSE(tool.lineMode());
    EXPECT_FALSE(tool.canvasLinePreview(&sPaintCanvasEvent, from, to)) << "Shift let go";

    VPToolPaintBase::CanvasUVAtHook = nullptr;
    VPToolPaintBase::CanvasPointAtHook = nullptr;
    tool.onDeactivate();
    VPToolPaintBase::painter().update();
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

int gRopeDraws = 0;
const Viewport* gRopeViewport = nullptr;

// The lazy mouse's rope shows in the 3D viewport a smoothed stroke is held in, as on
// the canvas, and only there.
TEST_F(PaintToolTest, TheLazyMousesRopeShowsInTheViewportOfTheStroke)
{
    auto* held = reinterpret_cast<Viewport*>(uintptr_t(64)), *other = reinterpret_cast<Viewport*>(uintptr_t(128));
    InputSmoother::DescribeHook = [](const VPInputParams& p, InputSmoother::SmoothParams& out) {
        out.viewport = p.viewport;
        out.position = vec4(p.x, p.y, 0, 0);
        out.button = 1;
        return true;
    };
    InputSmoother::DrawHook = [](const Viewport* viewport, const InputSmoother::Rope&) {
        ++gRopeDraws;
        gRopeViewport = viewport;
    };
    tool.paintSettings().brush.smoothing = InputSmoothingParams{1, 20, 0, 10, false};
    VPInputParams press;
    press.viewport = held;
    press.button = 1;
    tool.mouseDown(press);
    VPDrawParams draw;
    for (Viewport* viewport : {other, held}) {
        draw.viewport = viewport;
        tool.drawOverlay(draw);
    }
    EXPECT_EQ(gRopeDraws, 1);
    EXPECT_EQ(gRopeViewport, held);
    InputSmoother::DescribeHook = nullptr;
    InputSmoother::DrawHook = nullptr;
}

}  // namespace
}  // namespace qorv
