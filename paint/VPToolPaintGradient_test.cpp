#include "paint/VPToolPaintGradient.h"

#include "paint/PaintGradientShape.h"
#include "viewport/VPInputParams.h"

#include "scene/History.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

namespace qorv {
namespace {

std::vector<int32_t> gGradientRendered;

bool gradientTestRender(VPToolPaintGradient&, int32_t channel)
{
    gGradientRendered.push_back(channel);
    return true;
}

bool gradientFinite(const vec4& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

TEST(PaintGradientToolTest, ShiftDragsKeepToRightAndHalfRightAngles)
{
    struct Case {
        vec4 pointer, end;
    };
    const vec4 start(100, 100, 0, 0);
    const Case cases[] = {
        {{140, 110, 0, 0}, {140, 100, 0, 0}},  // more than twice as wide as high: flat
        {{120, 110, 0, 0}, {110, 110, 0, 0}},  // exactly twice: 45 degrees, both offsets |dy|
        {{110, 110, 0, 0}, {110, 110, 0, 0}},  // equal offsets stay
        {{95, 80, 0, 0}, {100, 80, 0, 0}},     // more than twice as high as wide: upright
        {{60, 70, 0, 0}, {70, 70, 0, 0}},      // left and down, nearer 45 degrees
    };
    for (const Case& c : cases) {
        const vec4 end = VPToolPaintGradient::constrainEnd(start, c.pointer);
        EXPECT_FLOAT_EQ(end.x, c.end.x) << c.pointer.x << ", " << c.pointer.y;
        EXPECT_FLOAT_EQ(end.y, c.end.y) << c.pointer.x << ", " << c.pointer.y;
    }
}

TEST(PaintGradientToolTest, PressesAfterAReleaseWaitTwoFramesAndTheNormalChannelIsNeverPainted)
{
    LayerProject project;
    project.channels = ChannelBitmask(0x7u);  // mask, normal, albedo
    project.activeChannel = 2;
    LayerProject::selected = &project;
    VPToolPaintGradient::RenderHook = &gradientTestRender;
    VPTool::Prefs.erase(VPToolPaintGradient::kType);
    History::getAndClearHint();
    VPToolPaintGradient tool;
    VPToolPaintGradient::GradientView view;
    view.button = 1;

    gGradientRendered.clear();
    EXPECT_TRUE(tool.press3D(view));
    EXPECT_EQ(gGradientRendered, std::vector<int32_t>{2}) << "a press paints at once, the active channel alone";
    EXPECT_EQ(History::getAndClearHint(), "Paint Gradient");
    EXPECT_TRUE(LayerProject::findRequest(&project)) << "what the press drew is composited";
    tool.release3D(view);
    EXPECT_FALSE(tool.dragging);

    gGradientRendered.clear();
    EXPECT_TRUE(tool.press3D(view)) << "swallowed, but handled";
    EXPECT_FALSE(tool.dragging);
    tool.animate();
    EXPECT_TRUE(tool.press3D(view));
    EXPECT_FALSE(tool.dragging);
    tool.animate();
    EXPECT_TRUE(tool.press3D(view));
    EXPECT_TRUE(tool.dragging) << "the third frame takes presses again";
    view.modifiers = 4u;
    tool.release3D(view);
    tool.clickBlock = 0;
    EXPECT_FALSE(tool.press3D(view)) << "Alt is the camera's";

    // Every channel of the project, or of the paint layer's tool, but the normal one.
    tool.clickBlock = 0;
    view.modifiers = 0;
    tool.gradientSettings().allChannels = true;
    gGradientRendered.clear();
    tool.press3D(view);
    EXPECT_EQ(gGradientRendered, (std::vector<int32_t>{0, 2}));
    VPToolPaintGradient::ChannelsHook = [](uint32_t& channels) { return channels = 0x12u, true; };
    gGradientRendered.clear();
    tool.repaintGradient();
    EXPECT_EQ(gGradientRendered, std::vector<int32_t>{4});

    VPToolPaintGradient::ChannelsHook = nullptr;
    VPToolPaintGradient::RenderHook = nullptr;
    LayerProject::selected = nullptr;
}

TEST(PaintGradientToolTest, CanvasDragsLayTheGradientOutInUVAndShiftKeepsBothEndsToOneLine)
{
    LayerProject project;
    project.channels = ChannelBitmask(0x5u);  // mask, albedo
    project.activeChannel = 2;
    LayerProject::selected = &project;
    VPToolPaintGradient::RenderHook = &gradientTestRender;
    VPTool::Prefs.erase(VPToolPaintGradient::kType);
    VPToolPaintGradient tool;
    tool.clickBlock = 2;  // a 3D release just now does not hold canvas presses back
    VPToolPaintGradient::GradientCanvas canvas;
    canvas.button = 1;
    canvas.uv = vec2(0.2f, 0.2f);
    canvas.pointer = vec4(40, 40, 0, 0);
    gGradientRendered.clear();
    ASSERT_TRUE(tool.press2D(canvas));
    EXPECT_TRUE(tool.is2D && !tool.is3D && tool.dragging);
    EXPECT_EQ(gGradientRendered, std::vector<int32_t>{2});

    // Shift: the UV offset chooses the line and signs both offsets, whatever the pixel
    // offset alone would choose.
    struct Case {
        vec2 uv;
        vec4 pointer;
        vec2 endUV;
        vec4 endScreen;
    };
    const Case cases[] = {
        {{0.5f, 0.3f}, {100, 90, 0, 0}, {0.5f, 0.2f}, {100, 40, 0, 0}},   // flat; pixels alone: diagonal
        {{0.0f, 0.25f}, {70, 45, 0, 0}, {0.0f, 0.2f}, {10, 40, 0, 0}},    // flat, leftwards in UV
        {{0.5f, 0.6f}, {70, 140, 0, 0}, {0.5f, 0.5f}, {70, 70, 0, 0}},    // diagonal; pixels alone: upright
        {{0.15f, 0.0f}, {20, 0, 0, 0}, {0.2f, 0.0f}, {40, 0, 0, 0}},      // upright, downwards
    };
    canvas.modifiers = 1u;
    for (const Case& c : cases) {
        canvas.uv = c.uv;
        canvas.pointer = c.pointer;
        tool.drag2D(canvas);
        EXPECT_NEAR(tool.endUV.x, c.endUV.x, 1e-6f) << c.uv.x << ", " << c.uv.y;
        EXPECT_NEAR(tool.endUV.y, c.endUV.y, 1e-6f) << c.uv.x << ", " << c.uv.y;
        EXPECT_FLOAT_EQ(tool.endScreen.x, c.endScreen.x) << c.uv.x << ", " << c.uv.y;
        EXPECT_FLOAT_EQ(tool.endScreen.y, c.endScreen.y) << c.uv.x << ", " << c.uv.y;
    }
    canvas.modifiers = 0;
    canvas.uv = vec2(0.7f, 0.9f);
    tool.drag2D(canvas);
    EXPECT_FLOAT_EQ(tool.endUV.x, 0.7f) << "without Shift the end is the pointer's";
    EXPECT_FLOAT_EQ(tool.startUV.x, 0.2f);
    gGradientRendered.clear();
    tool.release2D(canvas);
    EXPECT_FALSE(tool.dragging);
    EXPECT_EQ(gGradientRendered, std::vector<int32_t>{2}) << "the release paints the last end";

    // Presses the tool does not start on are still taken (the canvas would pan
    // otherwise); a drag after one moves nothing and paints nothing.
    for (const uint32_t modifiers : {4u, 0u}) {
        canvas.button = modifiers ? 1 : 3;
        canvas.modifiers = modifiers;
        gGradientRendered.clear();
        EXPECT_TRUE(tool.press2D(canvas));
        canvas.button = 1;
        canvas.modifiers = 0;
        canvas.uv = vec2(0.05f, 0.05f);
        tool.drag2D(canvas);
        tool.release2D(canvas);
        EXPECT_TRUE(gGradientRendered.empty()) << modifiers;
        EXPECT_FLOAT_EQ(tool.endUV.x, 0.7f) << modifiers;
    }

    VPToolPaintGradient::RenderHook = nullptr;
    LayerProject::selected = nullptr;
}

TEST(PaintGradientToolTest, PassParametersStayFiniteAndFollowTheEnds)
{
    // Coinciding ends: a unit direction and a tiny range rather than 0 / 0.
    const VPToolPaintGradient::Pass2D click = VPToolPaintGradient::pass2D({0.3f, 0.4f}, {0.3f, 0.4f}, 2, 0, 0);
    EXPECT_FLOAT_EQ(click.radialRange, 1e-6f);
    EXPECT_EQ(click.direction.x, 1.0f);
    EXPECT_EQ(click.direction.w, -1.0f);
    const VPToolPaintGradient::Pass2D drag = VPToolPaintGradient::pass2D({0.0f, 0.0f}, {0.3f, 0.4f}, 2, 0, 0);
    EXPECT_FLOAT_EQ(drag.radialRange, 0.5f);
    EXPECT_FLOAT_EQ(drag.direction.x, 0.6f);
    EXPECT_FLOAT_EQ(drag.direction.y, 0.8f);
    EXPECT_FLOAT_EQ(drag.direction.z, 0.8f);
    EXPECT_FLOAT_EQ(drag.direction.w, -0.6f);

    // One texture set per tile: the start's whole tiles come off both ends, at most the
    // largest tile.
    struct Shift {
        float startU;
        int32_t maxU;
        float shiftedStart, shiftedEnd;
    };
    for (const Shift& c : {Shift{2.5f, 3, 0.5f, 1.0f}, Shift{2.5f, 1, 1.5f, 2.0f}, Shift{0.5f, 3, 0.5f, 3.0f}}) {
        const VPToolPaintGradient::Pass2D p =
            VPToolPaintGradient::pass2D({c.startU, 0.2f}, {3.0f, 0.2f}, LayerProject::kTileModeMultipleSets, c.maxU, 0);
        EXPECT_FLOAT_EQ(p.uvRange.x, c.shiftedStart) << c.startU << " " << c.maxU;
        EXPECT_FLOAT_EQ(p.uvRange.z, c.shiftedEnd) << c.startU << " " << c.maxU;
    }

    // Orthographic: the planes face along the line between the ray origins.
    const VPToolPaintGradient::Pass3D ortho =
        VPToolPaintGradient::pass3D({0, 0, 0, 1}, {0, 0, -1, 0}, {2, 0, 0, 1}, {0, 0, -1, 0}, true);
    EXPECT_FLOAT_EQ(ortho.planeNormal0.x, 1.0f);
    EXPECT_FLOAT_EQ(ortho.planeNormal1.x, -1.0f);
    EXPECT_FLOAT_EQ(ortho.radialRange, 2.0f);
    EXPECT_TRUE(ortho.hasRadialRange);
    // Perspective: each plane holds its ray and faces the other one.
    const VPToolPaintGradient::Pass3D wide =
        VPToolPaintGradient::pass3D({0, 0, 0, 1}, {-0.1f, 0, -1, 0}, {0, 0, 0, 1}, {0.1f, 0, -1, 0}, false);
    EXPECT_FALSE(wide.hasRadialRange);
    EXPECT_NEAR(wide.planeNormal0.x * -0.1f - wide.planeNormal0.z, 0.0f, 1e-6f) << "holds the start ray";
    EXPECT_GT(wide.planeNormal0.x * 0.1f - wide.planeNormal0.z, 0.0f) << "faces the end ray";
    // A click in perspective: both rays equal, nothing divides by zero.
    const VPToolPaintGradient::Pass3D same =
        VPToolPaintGradient::pass3D({0, 0, 0, 1}, {0, 0, -1, 0}, {0, 0, 0, 1}, {0, 0, -1, 0}, false);
    for (const vec4& v : {same.planeNormal0, same.planeNormal1, same.crossNormal0, same.crossNormal1})
        EXPECT_TRUE(gradientFinite(v));

    matrix squashed;
    squashed.scale(vec3{2.0f, 1.0f, 1.0f});
    EXPECT_FLOAT_EQ(VPToolPaintGradient::stencilViewAspect(squashed), 0.5f);
    const matrix flat(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(VPToolPaintGradient::stencilViewAspect(flat), 1.0f);
    EXPECT_EQ(VPToolPaintGradient::symmetryArrayCount(40), 16);
    EXPECT_EQ(VPToolPaintGradient::symmetryArrayCount(3), 3);
}

// Each gradient ends once, whichever way it ends: a release (3D or canvas), a release
// the viewport could not describe, or leaving the tool mid-drag; a release without a
// gradient ends nothing.
TEST(PaintGradientToolTest, EveryGradientEndsOnce)
{
    static int ends = 0;
    VPToolPaintGradient::FinishHook = [](VPToolPaintGradient& tool) {
        EXPECT_FALSE(tool.dragging) << "the end comes after the last repaint";
        ++ends;
    };
    VPTool::Prefs.erase(VPToolPaintGradient::kType);
    VPToolPaintGradient tool;
    VPToolPaintGradient::GradientView view;
    view.button = 1;
    VPToolPaintGradient::GradientCanvas canvas;
    canvas.button = 1;

    ends = 0;
    ASSERT_TRUE(tool.press3D(view));
    tool.release3D(view);
    EXPECT_EQ(ends, 1) << "a 3D release";
    tool.release3D(view);
    EXPECT_EQ(ends, 1) << "a second release has no gradient to end";
    ASSERT_TRUE(tool.press2D(canvas));
    tool.drag2D(canvas);
    tool.release2D(canvas);
    EXPECT_EQ(ends, 2) << "a canvas release";
    tool.clickBlock = 0;
    ASSERT_TRUE(tool.press3D(view));
    ASSERT_TRUE(tool.dragging);
    VPToolPaintGradient::ViewFunction hook = VPToolPaintGradient::ViewHook;
    VPToolPaintGradient::ViewHook = nullptr;
    tool.mouseUp(VPInputParams());
    VPToolPaintGradient::ViewHook = hook;
    EXPECT_EQ(ends, 3) << "a release no viewport describes";
    ASSERT_TRUE(tool.press2D(canvas));
    tool.onDeactivate();
    EXPECT_EQ(ends, 4) << "leaving the tool mid-drag";
    tool.onDeactivate();
    EXPECT_EQ(ends, 4);
    VPToolPaintGradient::FinishHook = nullptr;
}

// Where the end points show: in any viewport of the gradient's kind while it is dragged;
// afterwards only under the pointer, with "showEndPoints" on and the ends apart. The
// crosses' arms lie along the gradient, +x for a click.
TEST(PaintGradientToolTest, EndPointsShowWhileDraggingAndUnderThePointerWhenAsked)
{
    VPTool::Prefs.erase(VPToolPaintGradient::kType);
    VPToolPaintGradient tool;
    const int a = 0, b = 0;
    struct Case {
        const char* what;
        bool dragging, showEndPoints, apart;
        const void* drawn;
        bool begunHere, shown;
    };
    const Case cases[] = {
        {"dragging, another viewport", true, false, false, &b, true, true},
        {"dragging a gradient of the other kind", true, true, true, &a, false, false},
        {"after, under the pointer, asked", false, true, true, &a, true, true},
        {"after, not asked", false, false, true, &a, true, false},
        {"after, ends together", false, true, false, &a, true, false},
        {"after, another viewport", false, true, true, &b, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tool.dragging = c.dragging;
        tool.gradientSettings().showEndPoints = c.showEndPoints;
        tool.startScreen = vec4(10, 10, 0, 0);
        tool.endScreen = c.apart ? vec4(40, 50, 0, 0) : tool.startScreen;
        EXPECT_EQ(tool.showsEndPoints(c.drawn, &a, c.begunHere), c.shown);
    }
    tool.dragging = false;
    EXPECT_EQ(VPToolPaintGradient::endPointArm(vec4(10, 10, 0, 0), vec4(40, 50, 0, 0)), vec4(3, 4, 0, 0));
    EXPECT_EQ(VPToolPaintGradient::endPointArm(vec4(10, 10, 0, 0), vec4(10, 10, 0, 0)), vec4(5, 0, 0, 0));
}

// The shapes as the header pins them, for a gradient from (1, 1) to (3, 1) (length 2).
TEST(PaintGradientShapeTest, ShapesScaleIntensityAndInvertFollowTheirFormulas)
{
    struct Case {
        const char* what;
        PaintGradientShape shape;
        vec2 point;
        float expected;
    };
    auto shape = [](int32_t mode, float scale = 1.0f, float intensity = 1.0f, bool invert = false) {
        PaintGradientShape s;
        s.mode = mode;
        s.scale = scale;
        s.intensity = intensity;
        s.invert = invert;
        return s;
    };
    const Case cases[] = {
        {"linear at the start", shape(PaintGradientShape::Linear), {1, 1}, 0.0f},
        {"linear half way", shape(PaintGradientShape::Linear), {2, 5}, 0.5f},
        {"linear at the end", shape(PaintGradientShape::Linear), {3, 1}, 1.0f},
        {"linear behind the start", shape(PaintGradientShape::Linear), {0, 1}, 0.0f},
        {"linear past the end", shape(PaintGradientShape::Linear), {9, 1}, 1.0f},
        {"radial across", shape(PaintGradientShape::Radial), {1, 2.2f}, 0.6f},
        {"radial diagonal", shape(PaintGradientShape::Radial), {1.6f, 1.8f}, 0.5f},
        {"reflected behind", shape(PaintGradientShape::Reflected), {0, 1}, 0.5f},
        {"diamond", shape(PaintGradientShape::Diamond), {1.4f, 1.6f}, 0.5f},
        {"knurled", shape(PaintGradientShape::Knurled), {1.4f, 0.2f}, 0.4f},
        {"unknown mode is linear", shape(17), {2, 1}, 0.5f},
        {"scale 2 repeats", shape(PaintGradientShape::Linear, 2.0f), {2.5f, 1}, 0.5f},
        {"scale 2 ends its second ramp on 1", shape(PaintGradientShape::Linear, 2.0f), {3, 1}, 1.0f},
        {"scale 3 past the end", shape(PaintGradientShape::Linear, 3.0f), {8, 1}, 1.0f},
        {"scale 0", shape(PaintGradientShape::Linear, 0.0f), {2.5f, 1}, 0.0f},
        {"intensity 2", shape(PaintGradientShape::Linear, 1.0f, 2.0f), {1.5f, 1}, 0.0f},
        {"intensity 2 above the middle", shape(PaintGradientShape::Linear, 1.0f, 2.0f), {2.5f, 1}, 1.0f},
        {"intensity 0 is mid grey", shape(PaintGradientShape::Linear, 1.0f, 0.0f), {2.9f, 1}, 0.5f},
        {"invert", shape(PaintGradientShape::Linear, 1.0f, 1.0f, true), {1.5f, 1}, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.shape.value(c.point, vec2(1, 1), vec2(3, 1)), c.expected, 1e-5f);
    }
    // Coinciding ends measure along +x in lengths of 1e-6: finite, a step at the start.
    const PaintGradientShape linear;
    EXPECT_EQ(linear.value(vec2(1, 1), vec2(1, 1), vec2(1, 1)), 0.0f);
    EXPECT_EQ(linear.value(vec2(1.5f, 1), vec2(1, 1), vec2(1, 1)), 1.0f);
    EXPECT_EQ(linear.value(vec2(0.5f, 1), vec2(1, 1), vec2(1, 1)), 0.0f);
    const float nan = std::nanf("");
    EXPECT_EQ(linear.value(vec2(nan, 1), vec2(1, 1), vec2(3, 1)), 0.0f);
    EXPECT_TRUE(std::isfinite(linear.value(vec2(1, 1), vec2(nan, 1), vec2(3, 1))));
    EXPECT_EQ(linear.value(vec2(3e38f, 0), vec2(-3e38f, 0), vec2(3e38f, 0)), 1.0f) << "an overflowing length";
}

// The image plane of a 3D gradient: points on the start and end rays land on the ends
// at any depth, as the screen shows them; points behind the eye and broken rays place
// nothing.
TEST(PaintGradientShapeTest, TheViewPlanePlacesPointsAsTheScreenShowsThem)
{
    const vec4 eye(1, 1, 5, 1);
    const vec4 s(-0.5f, 0, -5, 0), e(0.5f, 0, -5, 0);
    GradientViewPlane plane;
    ASSERT_TRUE(plane.init(eye, s, eye, e, false));
    const PaintGradientShape linear;
    struct Case {
        const char* what;
        vec4 world;
        float expected;
    };
    const Case perspective[] = {
        {"on the start ray", eye + s * 1.0f, 0.0f},
        {"on the start ray, twice as deep", eye + s * 2.0f, 0.0f},
        {"on the end ray", eye + e * 0.5f, 1.0f},
        {"half way on the floor", vec4(1, 1, 0, 1), 0.5f},
        {"a quarter on the floor", vec4(0.75f, 3, 0, 1), 0.25f},
    };
    for (const Case& c : perspective) {
        SCOPED_TRACE(c.what);
        vec2 at;
        ASSERT_TRUE(plane.place(c.world, at));
        EXPECT_NEAR(linear.value(at, plane.start(), plane.end()), c.expected, 1e-5f);
    }
    vec2 at;
    EXPECT_FALSE(plane.place(vec4(1, 1, 6, 1), at)) << "behind the eye";
    EXPECT_FALSE(plane.place(eye, at)) << "at the eye";

    // Orthographic: parallel rays from two origins; depth does not matter.
    ASSERT_TRUE(plane.init(vec4(0.5f, 1, 5, 1), vec4(0, 0, -1, 0), vec4(1.5f, 1, 5, 1), vec4(0, 0, -1, 0), true));
    const Case orthographic[] = {
        {"below the start", vec4(0.5f, 7, -30, 1), 0.0f},
        {"half way", vec4(1.0f, 0, 0, 1), 0.5f},
        {"behind the origins too", vec4(1.25f, 1, 9, 1), 0.75f},
    };
    for (const Case& c : orthographic) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(plane.place(c.world, at));
        EXPECT_NEAR(linear.value(at, plane.start(), plane.end()), c.expected, 1e-5f);
    }

    const float nan = std::nanf("");
    EXPECT_FALSE(plane.init(eye, vec4(0, 0, 0, 0), eye, e, false)) << "a zero direction";
    EXPECT_FALSE(plane.init(eye, vec4(nan, 0, -1, 0), eye, e, false));
    EXPECT_FALSE(plane.init(vec4(nan, 0, 0, 1), s, eye, e, true));
    EXPECT_FALSE(plane.init(eye, vec4(0, 0, -1, 0), eye, vec4(0, 0, 1, 0), false)) << "rays pointing apart";
}

}  // namespace
}  // namespace qorv
