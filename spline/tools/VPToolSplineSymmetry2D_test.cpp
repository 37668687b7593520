// The 2D symmetry tool's handles on a decal-space spline's plane, seen by a viewport that
// shows plane unit (x, y) at pixel (100 x, 100 y).
#include "spline/tools/VPToolSplineSymmetry2D.h"

#include "paint/BrushSymmetrySettings.h"
#include "scene/History.h"
#include "spline/tools/ProjectedSpline.h"
#include "scene/camera/CameraSceneObject.h"
#include "texproject/LayerPainterSurface.h"
#include "viewport/VPInputParams.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportScene.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

class PlaneSymmetryTool : public VPToolSplineSymmetry2D {
public:
    PlaneSymmetryTool()
    {
        spline.planeExtentMin = vec2(-1.0f, -1.0f);
        spline.planeExtentMax = vec2(1.0f, 1.0f);
        settingsGetter = [this]() { return &symmetry; };
        changed = [this]() { ++changes; };
        finished = [this]() { ++finishes; };
    }
    ProjectedSpline* getPlaneSpline(Viewport*) const override { return &spline; }
    vec4 planeToPixel(Viewport*, const vec4& p) const override { return vec4(p.x * 100, p.y * 100, 0, 1); }
    bool pixelToPlane(Viewport*, float x, float y, vec4& out) const override
    {
        out = vec4(x / 100, y / 100, 0, 1);
        return true;
    }
    // A custom mirror whose origin stands at plane (ox, oy).
    void placeOrigin(float ox, float oy, bool radial)
    {
        symmetry.type = radial ? BrushSymmetrySettings::Radial : BrushSymmetrySettings::Mirror;
        symmetry.axisPreset[symmetry.activeSlot()] = BrushSymmetrySettings::AxisCustom;
        SceneTransform& frame = symmetry.attachment[symmetry.activeSlot()];
        frame.components.translation.x = ox;
        frame.components.translation.y = oy;
        frame.components.rotation.z = 0.0f;
        frame.generateMatrix();
    }

    mutable ProjectedSpline spline;
    BrushSymmetrySettings symmetry;
    int changes = 0, finishes = 0;
};

// What the pointer takes: the origin within 16 pixels (before the line), the mirror line
// within 8, nothing else; in radial mode there is no line.
TEST(VPToolSplineSymmetry2D, ThePointerTakesTheOriginBeforeTheLine)
{
    struct Case {
        const char* name;
        bool radial;
        float x, y;
        int32_t hovered;
    };
    // The origin at plane (0.2, 0.3), pixel (20, 30); the mirror line (axis x) runs along y.
    const Case cases[] = {
        {"on the origin, which is on the line too", false, 22, 40, VPToolSplineSymmetry2D::HandleOrigin},
        {"on the line, away from the origin", false, 25, 80, VPToolSplineSymmetry2D::HandleLine},
        {"beside the line", false, 30, 80, VPToolSplineSymmetry2D::HandleNone},
        {"radial: the origin", true, 25, 30, VPToolSplineSymmetry2D::HandleOrigin},
        {"radial: no line", true, 20, 80, VPToolSplineSymmetry2D::HandleNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaneSymmetryTool tool;
        tool.placeOrigin(0.2f, 0.3f, c.radial);
        tool.hover(nullptr, c.x, c.y);
        EXPECT_EQ(tool.getHovered(), c.hovered);
        VPInputParams press;
        press.button = 1;
        EXPECT_EQ(tool.mouseDown(press), c.hovered != VPToolSplineSymmetry2D::HandleNone);
        EXPECT_EQ(tool.getMouseCursor(nullptr, c.x, c.y), c.hovered != VPToolSplineSymmetry2D::HandleNone ? 2 : 0);
        press.button = 3;
        EXPECT_FALSE(tool.mouseDown(press)) << "the left button only";
    }
}

// Dragging the origin moves it with the grabbed spot; dragging the line turns it toward
// the pointer: below the origin 0 degrees, to its right 90. Each edit notifies and names
// the undo step; putting the tool away lets go and runs the finish notification.
TEST(VPToolSplineSymmetry2D, DragsMoveTheOriginAndTurnTheLine)
{
    PlaneSymmetryTool tool;
    tool.placeOrigin(0.2f, 0.3f, false);
    VPInputParams press;
    press.button = 1;
    tool.hover(nullptr, 24, 33);
    ASSERT_TRUE(tool.mouseDown(press));
    History::getAndClearHint();
    tool.drag(nullptr, 54, 13);
    const SceneTransform& frame = tool.symmetry.attachment[0];
    EXPECT_NEAR(frame.components.translation.x, 0.5f, 1e-5f) << "moved with the spot grabbed, not the pointer";
    EXPECT_NEAR(frame.components.translation.y, 0.1f, 1e-5f);
    EXPECT_EQ(tool.changes, 1);
    EXPECT_EQ(History::getAndClearHint(), "Modify Spline Symmetry");
    tool.mouseUp(press);

    struct Turn {
        const char* name;
        float x, y, degrees;
    };
    for (const Turn& t : {Turn{"below the origin", 50, -50, 0.0f}, Turn{"to its right", 150, 10, 90.0f}}) {
        SCOPED_TRACE(t.name);
        tool.placeOrigin(0.5f, 0.1f, false);
        tool.hover(nullptr, 50, 60);
        ASSERT_EQ(tool.getHovered(), VPToolSplineSymmetry2D::HandleLine);
        ASSERT_TRUE(tool.mouseDown(press));
        tool.drag(nullptr, t.x, t.y);
        EXPECT_NEAR(tool.symmetry.attachment[0].components.rotation.z, t.degrees, 1e-3f);
        tool.mouseUp(press);
    }
    tool.hover(nullptr, 50, 10);
    ASSERT_TRUE(tool.mouseDown(press));
    tool.setActive(false);
    EXPECT_EQ(tool.getDragged(), VPToolSplineSymmetry2D::HandleNone);
    EXPECT_EQ(tool.getHovered(), VPToolSplineSymmetry2D::HandleNone);
    EXPECT_EQ(tool.finishes, 1);
}

// A preset axis (origin at the plane's centre) is drawn there and along its axis; the
// first drag turns it into the custom axis of the same frame, which then follows the
// pointer (a preset ignores the attachment the tool writes).
TEST(VPToolSplineSymmetry2D, APresetAxisBecomesCustomOnTheFirstDrag)
{
    struct Case {
        int32_t preset;
        float lineX0, lineY0, lineX1, lineY1;  // where the line runs before the drag
    };
    // X mirrors across x = 0 (a line along y); Y across y = 0 (a line along x).
    for (const Case& c : {Case{BrushSymmetrySettings::AxisX, 0, -100, 0, 100},
                          Case{BrushSymmetrySettings::AxisY, -100, 0, 100, 0}}) {
        SCOPED_TRACE(c.preset);
        PlaneSymmetryTool tool;
        tool.symmetry.type = BrushSymmetrySettings::Mirror;
        tool.symmetry.axisPreset[0] = c.preset;
        const vec4 axis = tool.symmetry.getLocalAxis();
        vec4 start, end;
        ASSERT_TRUE(tool.getAxisStartAndEndPoints(nullptr, start, end));
        EXPECT_NEAR(std::fabs(start.x - end.x), std::fabs(c.lineX1 - c.lineX0), 1e-3f);
        EXPECT_NEAR(std::fabs(start.y - end.y), std::fabs(c.lineY1 - c.lineY0), 1e-3f);
        EXPECT_NEAR((start.x + end.x) * 0.5f, 0.0f, 1e-3f) << "through the plane's centre";
        EXPECT_NEAR((start.y + end.y) * 0.5f, 0.0f, 1e-3f);

        VPInputParams press;
        press.button = 1;
        tool.hover(nullptr, 2, 1);
        ASSERT_EQ(tool.getHovered(), VPToolSplineSymmetry2D::HandleOrigin);
        ASSERT_TRUE(tool.mouseDown(press));
        tool.drag(nullptr, 32, -19);
        tool.mouseUp(press);
        EXPECT_EQ(tool.symmetry.axisPreset[0], BrushSymmetrySettings::AxisCustom);
        const vec4 origin = tool.symmetry.getAxisOrigin();
        EXPECT_NEAR(origin.x, 0.3f, 1e-5f) << "the origin went where it was dragged";
        EXPECT_NEAR(origin.y, -0.2f, 1e-5f);
        const vec4 kept = tool.symmetry.getLocalAxis();
        EXPECT_NEAR(kept.x, axis.x, 1e-5f) << "the axis kept its direction";
        EXPECT_NEAR(kept.y, axis.y, 1e-5f);
        EXPECT_NEAR(kept.z, axis.z, 1e-5f);
    }
    // The radial preset Z of a plane keeps its axis (the plane's normal) too.
    PlaneSymmetryTool radial;
    radial.symmetry.type = BrushSymmetrySettings::Radial;
    radial.symmetry.axisPreset[1] = BrushSymmetrySettings::AxisZ;
    const vec4 normal = radial.symmetry.getLocalAxis();
    VPInputParams press;
    press.button = 1;
    radial.hover(nullptr, 0, 0);
    ASSERT_TRUE(radial.mouseDown(press));
    radial.drag(nullptr, 50, 0);
    EXPECT_NEAR(radial.symmetry.getAxisOrigin().x, 0.5f, 1e-5f);
    const vec4 kept = radial.symmetry.getLocalAxis();
    EXPECT_NEAR(kept.x, normal.x, 1e-5f);
    EXPECT_NEAR(kept.y, normal.y, 1e-5f);
    EXPECT_NEAR(kept.z, normal.z, 1e-5f);
}

// Through a real viewport: a plane point brought to pixels comes back to the same plane
// point, and a drag of the origin puts it under the pointer (on a plane moved, turned and
// scaled off the world's origin).
class ViewportSymmetryTool : public VPToolSplineSymmetry2D {
public:
    ProjectedSpline* getPlaneSpline(Viewport*) const override { return &spline; }
    using VPToolSplineSymmetry2D::pixelToPlane;
    using VPToolSplineSymmetry2D::planeToPixel;
    mutable ProjectedSpline spline;
};

class VPToolSplineSymmetry2DViewport : public test::ViewportFixture {};

TEST_F(VPToolSplineSymmetry2DViewport, TheOriginFollowsThePointerInAViewport)
{
    makeContainer(400.0f, 300.0f);
    auto* view = dynamic_cast<ViewportScene*>(viewport("viewport0"));
    ASSERT_NE(view, nullptr);
    CameraSceneObject* camera = view->getCurrentCamera();
    ASSERT_NE(camera, nullptr);
    matrix eye;
    eye.m[12] = 1.0f;
    eye.m[13] = 0.5f;
    eye.m[14] = 12.0f;  // looking down -z at the plane
    camera->setWorldTransform(eye);
    ViewportSymmetryTool tool;
    matrix placed;
    placed.translate(2.0f, 1.0f, 0.0f);
    placed.rotate(30.0f, 2);
    tool.spline.plane.setTransform(placed);
    tool.spline.plane.scaleFactor = 1.5f;
    BrushSymmetrySettings symmetry;
    symmetry.enabled = true;
    symmetry.axisPreset[0] = BrushSymmetrySettings::AxisCustom;
    tool.settingsGetter = [&symmetry]() { return &symmetry; };

    const vec4 pixel = tool.planeToPixel(view, vec4(0.4f, -0.3f, 0.0f, 1.0f));
    ASSERT_GT(pixel.x, 0.0f);
    ASSERT_LT(pixel.x, 400.0f);
    vec4 back;
    ASSERT_TRUE(tool.pixelToPlane(view, pixel.x, pixel.y, back));
    EXPECT_NEAR(back.x, 0.4f, 1e-3f);
    EXPECT_NEAR(back.y, -0.3f, 1e-3f);

    const vec4 origin = tool.planeToPixel(view, symmetry.getAxisOrigin());
    tool.hover(view, origin.x, origin.y);
    ASSERT_EQ(tool.getHovered(), VPToolSplineSymmetry2D::HandleOrigin);
    VPInputParams press;
    press.button = 1;
    ASSERT_TRUE(tool.mouseDown(press));
    tool.drag(view, pixel.x, pixel.y);
    const vec4 moved = tool.planeToPixel(view, symmetry.getAxisOrigin());
    EXPECT_NEAR(moved.x, pixel.x, 0.5f) << "the origin lies under the pointer";
    EXPECT_NEAR(moved.y, pixel.y, 0.5f);
}

// The line is clipped to the plane's rectangle when the origin lies in it, else drawn
// long: 1000 pixels past each end.
TEST(VPToolSplineSymmetry2D, TheLineIsClippedOnlyAroundAnOriginInsideThePlane)
{
    PlaneSymmetryTool tool;
    tool.placeOrigin(0.2f, 0.3f, false);
    vec4 start, end;
    ASSERT_TRUE(tool.getAxisStartAndEndPoints(nullptr, start, end));
    EXPECT_NEAR(std::fabs(end.y - start.y), 200.0f, 0.5f) << "across the plane, -1 to 1";
    EXPECT_NEAR(start.x, 20.0f, 1e-3f);
    tool.placeOrigin(3.0f, 0.0f, false);
    ASSERT_TRUE(tool.getAxisStartAndEndPoints(nullptr, start, end));
    // Half length 1.5 x 2 + |(4, 1)|, on both sides, and 1000 pixels more each way.
    const float half = 100.0f * (3.0f + std::sqrt(17.0f));
    EXPECT_NEAR(std::fabs(end.y - start.y), 2.0f * half + 2000.0f, 1.0f);
    tool.placeOrigin(0.0f, 0.0f, true);
    EXPECT_FALSE(tool.getAxisStartAndEndPoints(nullptr, start, end)) << "radial: no line";
}

// The tool's own plane mapping on a canvas (no test mapping): only a canvas showing the
// spline's plane takes part; there the origin is grabbed where the canvas shows it and a
// drag puts it under the pointer, through the canvas's plane-to-UV fit both ways.
class CanvasSymmetryTool : public VPToolSplineSymmetry2D {
public:
    CanvasSymmetryTool()
    {
        spline.planeExtentMin = vec2(-2.0f, -1.0f);
        spline.planeExtentMax = vec2(2.0f, 1.0f);
        settingsGetter = [this]() { return &symmetry; };
        changed = [this]() { ++changes; };
        symmetry.type = BrushSymmetrySettings::Mirror;
        symmetry.axisPreset[symmetry.activeSlot()] = BrushSymmetrySettings::AxisCustom;
        SceneTransform& frame = symmetry.attachment[symmetry.activeSlot()];
        frame.components.translation.x = 0.5f;
        frame.components.translation.y = 0.25f;
        frame.generateMatrix();
    }
    ProjectedSpline* getPlaneSpline(Viewport*) const override { return &spline; }
    using VPToolSplineSymmetry2D::planeToPixel;
    mutable ProjectedSpline spline;
    BrushSymmetrySettings symmetry;
    int changes = 0;
};

class VPToolSplineSymmetry2DCanvas : public test::ViewportFixture {};

TEST_F(VPToolSplineSymmetry2DCanvas, TheOriginIsGrabbedAndDraggedWhereTheCanvasShowsThePlane)
{
    SmartReference<ViewportCanvas> canvas(new ViewportCanvas());
    canvas->setBounds(GUIRect(0.0f, 0.0f, 256.0f, 256.0f));
    CanvasSymmetryTool tool;
    const auto at = [&](const vec4& planePoint) {
        // The canvas UV of a plane point, as the canvas hands the pointer's UV over.
        CanvasInputParams p;
        p.viewport = canvas.get();
        p.button = 1;
        const vec4 pixel = tool.planeToPixel(canvas.get(), planePoint);
        const vec4 a = canvas->uvToLocal(0.0f, 0.0f), b = canvas->uvToLocal(1.0f, 1.0f);
        p.canvasU = (pixel.x - a.x) / (b.x - a.x);
        p.canvasV = (pixel.y - a.y) / (b.y - a.y);
        return p;
    };
    const vec4 origin(0.5f, 0.25f, 0.0f, 1.0f);
    CanvasInputParams onOrigin;
    onOrigin.viewport = canvas.get();
    onOrigin.button = 1;
    EXPECT_FALSE(tool.canvasMouseDown(onOrigin)) << "the canvas shows the texture";
    EXPECT_TRUE(tool.canUseVPForSplinePlane(canvas.get())) << "but offers its plane toggle";

    canvas->getSurface()->setSplinePlaneView(true);
    onOrigin = at(origin);
    tool.canvasMouseMove(onOrigin);
    EXPECT_EQ(tool.getHovered(), VPToolSplineSymmetry2D::HandleOrigin);
    tool.canvasMouseMove(at(vec4(-1.5f, -0.8f, 0.0f, 1.0f)));
    EXPECT_EQ(tool.getHovered(), VPToolSplineSymmetry2D::HandleNone);
    ASSERT_TRUE(tool.canvasMouseDown(onOrigin));
    tool.canvasMouseDrag(at(vec4(-1.0f, 0.5f, 0.0f, 1.0f)));
    tool.canvasMouseUp(onOrigin);
    const vec4 moved = tool.symmetry.getAxisOrigin();
    EXPECT_NEAR(moved.x, -1.0f, 1e-3f);
    EXPECT_NEAR(moved.y, 0.5f, 1e-3f);
    EXPECT_EQ(tool.changes, 1);
    EXPECT_EQ(tool.getDragged(), VPToolSplineSymmetry2D::HandleNone);
}

}  // namespace
}  // namespace qorv
