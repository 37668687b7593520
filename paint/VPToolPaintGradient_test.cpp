#include "paint/VPToolPaintGradient.h"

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

}  // namespace
}  // namespace qorv
