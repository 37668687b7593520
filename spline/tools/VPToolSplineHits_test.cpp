#include "spline/tools/VPSplineTools.h"

#include "app/Preferences.h"
#include "gui/ContextMenu.h"
#include "scene/History.h"
#include "scene/SubMeshSceneObject.h"
#include "spline/GeodesicSpline.h"
#include "spline/GeodesicTestObjects.h"
#include "spline/SplineBase.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/tools/SplineDelegateTestSupport.h"
#include "spline/tools/SplineToolDrawing.h"
#include "paint/surface/SurfaceTestShapes.h"
#include "paint/surface/SurfaceTracer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace qorv {
namespace {

// A tool over a plain spline the test holds, seen by a camera that shows spline unit
// (x, y) at viewport point (100 x, 100 y); the surface under the pointer is the spline
// position of the pointer.
template <class Base>
class HitTool : public Base {
public:
    SplineDelegate* getDelegate(Viewport*) const override { return &delegate; }
    vec4 toPixelSpace(Viewport*, const vec4& p, bool) const override { return vec4(p.x * 100, p.y * 100, 0, pixelW); }
    typename Base::PixelSample sampleViewport(Viewport*, const vec4& pixel) override
    {
        typename Base::PixelSample sample;
        sample.hitObject = surface.get();
        sample.triangle = 0;
        sample.position = vec4(pixel.x / 100, pixel.y / 100, 0, 1);
        return sample;
    }
    void holdShift(bool held) { this->mShiftDown = held; }
    void holdControl(bool held) { this->mCtrlDown = held; }
    bool useVPForSplinePlane(Viewport*) const override { return showsPlane; }

    mutable TestSplineDelegate delegate;
    SmartReference<SubMeshSceneObject> surface{new SubMeshSceneObject(nullptr)};
    float pixelW = 1.0f;
    // The viewport shows the spline plane, so edits stay on it.
    bool showsPlane = false;
};

SplinePoint at(float x, float y, vec4 out = vec4(0, 0, 0, 0))
{
    SplinePoint p;
    p.position = vec4(x, y, 0, 1);
    p.outHandle = out;
    return p;
}

int32_t addShape(SplineBase& spline, const char* name, std::vector<SplinePoint> points, bool looped)
{
    SplineShape& s = spline.addShape();
    s.name = name;
    s.points = std::move(points);
    s.looped = looped;
    return spline.findShapeFromUID(s.uid);
}

int32_t addSquare(SplineBase& spline, const char* name, float x0, float y0, float size)
{
    return addShape(spline, name,
                    {at(x0, y0), at(x0 + size, y0), at(x0 + size, y0 + size), at(x0, y0 + size)}, true);
}

class VPToolSplineHitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        History::getAndClearHint();
        prefs = Preferences::Global;
        Preferences::Global.vectorSnapEnabled = false;
    }
    void TearDown() override
    {
        Preferences::Global = prefs;
        History::getAndClearHint();
    }
    Preferences prefs;
};

// Points, handles and the pick radius: the nearest within 9 points wins, a point before
// its own handles, and handles only where the tool shows them.
TEST_F(VPToolSplineHitsTest, ThePointUnderThePointerIsTheNearestWithinThePickRadius)
{
    struct Case {
        const char* what;
        vec4 pointer;
        bool onlySelectedHandles;
        bool selectPoint1;
        bool snapToPoints;
        float pixelW;
        int32_t point;
        SplinePointElement element;
        vec4 offset;
    };
    const Case cases[] = {
        {"a point", vec4(103, 104, 0, 0), false, false, false, 1, 1, SplinePointElement::Point, vec4(-3, -4, 0, 0)},
        {"its handle", vec4(130, 101, 0, 0), false, false, false, 1, 1, SplinePointElement::OutHandle,
         vec4(0, -1, 0, 0)},
        {"beyond 9 points nothing", vec4(100, 109.5f, 0, 0), false, false, false, 1, -1, SplinePointElement::Point,
         vec4(0, 0, 0, 0)},
        {"the handle of an unselected point is hidden", vec4(130, 101, 0, 0), true, false, false, 1, -1,
         SplinePointElement::Point, vec4(0, 0, 0, 0)},
        {"the handle of a selected point shows", vec4(130, 101, 0, 0), true, true, false, 1, 1,
         SplinePointElement::OutHandle, vec4(0, -1, 0, 0)},
        {"a point beside a handle", vec4(199, 0, 0, 0), false, false, false, 1, 2, SplinePointElement::Point,
         vec4(1, 0, 0, 0)},
        {"a point before its handle at one pixel", vec4(0.04f, 0, 0, 0), false, false, false, 1, 0,
         SplinePointElement::Point, vec4(-0.04f, 0, 0, 0)},
        {"behind the camera nothing", vec4(103, 104, 0, 0), false, false, false, -1, -1, SplinePointElement::Point,
         vec4(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        HitTool<VPToolSpline> tool;
        SplineBase& spline = *tool.delegate.spline;
        // Point 0 has a handle shorter than a pixel, point 1 one 30 points long and point
        // 2 one of zero length.
        addShape(spline, "A", {at(0, 0, vec4(0.0008f, 0, 0, 0)), at(1, 1, vec4(0.3f, 0, 0, 0)), at(2, 0)}, false);
        // The settings record is shared by every tool of the type: the action is set here.
        tool.setMode(SplineToolAction::Edit);
        tool.setAction(SplineToolAction::Edit);
        tool.handlesOnlyWhenSelected = c.onlySelectedHandles;
        if (c.selectPoint1)
            tool.delegate.selectPoint(0, 1, false, false);
        tool.pixelW = c.pixelW;
        vec4 offset, snapped;
        const SplineSubPoint hit = tool.getPointAt(c.pointer, nullptr, offset, snapped, nullptr);
        EXPECT_EQ(hit.point, c.point) << c.what;
        if (c.point < 0)
            continue;
        EXPECT_EQ(hit.shape, 0) << c.what;
        EXPECT_EQ(hit.element, c.element) << c.what;
        EXPECT_NEAR(offset.x, c.offset.x, 1e-3f) << c.what;
        EXPECT_NEAR(offset.y, c.offset.y, 1e-3f) << c.what;
        EXPECT_EQ(snapped, c.pointer) << c.what << ": without point snapping the pointer stays";
    }
}

// A tool whose plain spline is edited on its plane as the fixture's camera shows it.
template <class Base>
class PlaneHitTool : public HitTool<Base> {
public:
    bool castToSplinePlane(Viewport*, const vec4& pixel, vec4& out) const override
    {
        out = vec4(pixel.x / 100, pixel.y / 100, 0, 1);
        return true;
    }
};

// A press on a selected shape's segment: Subdivide (or "Add Point" on click) inserts a
// point there, selects it and pulls its handles with the drag; Mold (or "Shape Curve")
// takes the segment and the drag bends it through the pointer; "Disabled" takes the
// press and changes nothing. The pointer over the segment shows the target, the mold's
// clicked target while held; an unselected shape's segment shows none.
TEST_F(VPToolSplineHitsTest, APressOnASelectedShapesSegmentSubdividesOrMoldsIt)
{
    using T = VPToolSpline::SegmentTarget;
    using M = VPToolSpline::Overlay::Mark;
    const auto targets = [](const VPToolSpline& tool) {
        std::vector<std::pair<M, int32_t>> out;
        for (const VPToolSpline::Overlay::Sprite& m : tool.buildOverlay(nullptr).marks)
            if (m.kind == M::SubdivideTarget || m.kind == M::MoldTarget) {
                out.emplace_back(m.kind, m.look);
                EXPECT_NEAR(m.at.x, 50.0f, 0.5f);
                EXPECT_NEAR(m.at.y, 0.0f, 0.5f) << "at the segment, where the pointer snaps";
            }
        return out;
    };
    struct Case {
        const char* what;
        SplineToolAction action;
        int32_t clickOnCurve;
        bool selected;
        T target;
        int32_t points;
        float midY;  // the first segment's middle after the drag to (50, 30), less the press's 3 points
        const char* hint;
    };
    const Case cases[] = {
        {"Subdivide inserts a point", SplineToolAction::Subdivide, 2, true, T::Subdivide, 5, 0.0f, "Add Spline Point"},
        {"Mold bends the segment", SplineToolAction::Mold, 2, true, T::Mold, 4, 0.27f, "Mold Spline"},
        {"an unselected shape is left alone", SplineToolAction::Subdivide, 2, false, T::None, 4, 0.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        History::getAndClearHint();
        PlaneHitTool<VPToolSpline> tool;
        tool.eventViewValid = true;
        SplineBase& spline = *tool.delegate.spline;
        addSquare(spline, "A", 0, 0, 1);
        tool.setMode(c.action);
        tool.setAction(c.action);
        tool.settings().clickOnCurve = c.clickOnCurve;
        if (c.selected)
            tool.delegate.selectShape(0, false, false);
        tool.VPMouseMove(nullptr, vec4(50, 3, 0, 0));
        const auto shown = targets(tool);
        if (c.target == T::None) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].first, c.target == T::Subdivide ? M::SubdivideTarget : M::MoldTarget);
            EXPECT_EQ(shown[0].second, 0);
        }
        tool.VPMouseDown(nullptr, vec4(50, 3, 0, 0), 1, false);
        if (c.target == T::Mold) {
            const auto held = targets(tool);
            ASSERT_EQ(held.size(), 1u);
            EXPECT_EQ(held[0].second, 1) << "the clicked target while held";
        }
        tool.VPMouseDrag(nullptr, vec4(50, 30, 0, 0), 1);
        tool.VPMouseDrag(nullptr, vec4(50, 30, 0, 0), 1);
        tool.VPMouseUp(nullptr);
        ASSERT_EQ(spline.getPointsInShape(0), c.points);
        if (c.target == T::Subdivide) {
            EXPECT_NEAR(spline.getShape(0).points[1].position.x, 0.5f, 0.02f) << "the new point on the segment";
            EXPECT_NEAR(spline.getShape(0).points[1].position.y, 0.0f, 0.02f);
            EXPECT_TRUE(tool.delegate.pointIsSelected(0, 1));
        } else {
            const std::vector<vec4> path = spline.getShapeRepresentation(0, SplineSpace::Stored, false);
            float nearMiddle = -1.0f, best = 1e9f;
            for (const vec4& p : path)
                if (p.y > -0.5f && p.y < 0.9f && std::fabs(p.x - 0.5f) < best) {
                    best = std::fabs(p.x - 0.5f);
                    nearMiddle = p.y;
                }
            EXPECT_NEAR(nearMiddle, c.midY, 0.03f);
        }
        EXPECT_EQ(History::getAndClearHint(), std::string(c.hint));
    }
    // "Disabled" on the point tool: the press is taken, nothing changes.
    PlaneHitTool<VPToolSplinePoint> point;
    point.eventViewValid = true;
    addSquare(*point.delegate.spline, "A", 0, 0, 1);
    point.setActive(true);
    point.settings().clickOnCurve = 2;
    point.delegate.selectShape(0, false, false);
    point.VPMouseMove(nullptr, vec4(50, 3, 0, 0));
    EXPECT_TRUE(targets(point).empty());
    point.settings().clickOnCurve = 0;
    point.VPMouseMove(nullptr, vec4(50, 3, 0, 0));
    EXPECT_EQ(targets(point).size(), 1u) << "the point tool's Add Point";
    point.VPMouseDown(nullptr, vec4(50, 3, 0, 0), 1, false);
    point.VPMouseUp(nullptr);
    EXPECT_EQ(point.delegate.spline->getPointsInShape(0), 5);
    point.settings().clickOnCurve = 1;
    point.setActive(false);
}

// A right click in a view opens the delegate's menu for what lies under the pointer: a
// shape's point (the point's items; it becomes the selection), a position along an outline
// (the shape's items), nothing elsewhere (the tool base's menu is left to answer).
TEST_F(VPToolSplineHitsTest, ARightClickOpensTheMenuOfTheShapeOrPointUnderThePointer)
{
    HitTool<VPToolSpline> tool;
    SplineBase& spline = *tool.delegate.spline;
    addSquare(spline, "Leaf", 0, 0, 1);
    tool.setMode(SplineToolAction::Edit);
    tool.setAction(SplineToolAction::Edit);
    tool.delegate.selectShape(0, false, false);
    const auto captions = [&](const vec4& pointer) {
        std::vector<std::string> out;
        SmartReference<ContextMenu> menu(tool.shapeContextMenuAt(pointer, nullptr));
        if (!menu)
            return out;
        for (unsigned i = 0; i < menu->getItemCount(); ++i)
            out.push_back(menu->getItem(int(i))->caption);
        return out;
    };
    const auto has = [](const std::vector<std::string>& items, const char* caption) {
        return std::find(items.begin(), items.end(), caption) != items.end();
    };
    const std::vector<std::string> onPoint = captions(vec4(101, 2, 0, 0));
    EXPECT_TRUE(has(onPoint, "Delete Point")) << "the point's menu";
    EXPECT_TRUE(has(onPoint, "Smooth Point"));
    EXPECT_EQ(tool.delegate.getSelectedPoints(), (std::set<SplineIndex>{{0, 1}})) << "the clicked point is selected";
    const std::vector<std::string> onOutline = captions(vec4(50, 1, 0, 0));
    EXPECT_TRUE(has(onOutline, "Delete Leaf")) << "the shape's menu";
    EXPECT_FALSE(has(onOutline, "Smooth Point"));
    EXPECT_TRUE(captions(vec4(300, 300, 0, 0)).empty()) << "nothing under the pointer";
}

// With point snapping on, the pointer snaps onto a hit point but never onto a handle.
TEST_F(VPToolSplineHitsTest, PointSnappingTakesThePointsPixelButNotAHandles)
{
    Preferences::Global.vectorSnapEnabled = true;
    Preferences::Global.vectorSnapPoints = true;
    HitTool<VPToolSpline> tool;
    addShape(*tool.delegate.spline, "A", {at(0, 0), at(1, 1, vec4(0.3f, 0, 0, 0))}, false);
    tool.setAction(SplineToolAction::Edit);
    vec4 offset, snapped;
    tool.getPointAt(vec4(103, 104, 0, 0), nullptr, offset, snapped, nullptr);
    EXPECT_EQ(snapped, vec4(100, 100, 0, 1));
    tool.getPointAt(vec4(130, 101, 0, 0), nullptr, offset, snapped, nullptr);
    EXPECT_EQ(snapped, vec4(130, 101, 0, 0));
}

// The shape test: outlines before insides, the latest inside in drawing order, groups
// named for their members, a selected shape's widgets before any body.
TEST_F(VPToolSplineHitsTest, TheShapeUnderThePointerFollowsOutlinesInsidesGroupsAndWidgets)
{
    struct Case {
        const char* what;
        vec4 pointer;
        SplineToolAction mode;
        const char* selected;  // shape name, or ""
        const char* expected;  // shape name, or "" for none
        VPToolSpline::ShapeRegion region;
    };
    using R = VPToolSpline::ShapeRegion;
    const Case cases[] = {
        {"inside both: the later", vec4(150, 150, 0, 0), SplineToolAction::Edit, "", "B", R::Body},
        {"inside both, the lower selected: still the later", vec4(150, 150, 0, 0), SplineToolAction::Edit, "A", "B",
         R::Body},
        {"the lower one's outline beats the higher one's inside", vec4(150, 198, 0, 0), SplineToolAction::Edit, "",
         "A", R::Body},
        {"inside nothing", vec4(800, 800, 0, 0), SplineToolAction::Edit, "", "", R::None},
        {"a member of a selected group names the group", vec4(530, 560, 0, 0), SplineToolAction::Edit, "G", "G",
         R::Body},
        {"a member alone when its group is not selected", vec4(530, 560, 0, 0), SplineToolAction::Edit, "", "C",
         R::Body},
        {"a selected shape's box corner beats a nearer outline", vec4(203, 201, 0, 0), SplineToolAction::Scale, "A",
         "A", R::BoxCorner0},
        {"its rotate ring", vec4(100, 100 + 141.42f + 12 + 2, 0, 0), SplineToolAction::Rotate, "A", "A",
         R::RotateRing},
        {"no widgets without the transform modes", vec4(203, 201, 0, 0), SplineToolAction::Edit, "A", "A", R::Body},
    };
    for (const Case& c : cases) {
        HitTool<VPToolSpline> tool;
        SplineBase& spline = *tool.delegate.spline;
        spline.setRenderMode(SplineRenderMode::Solid);
        addSquare(spline, "A", 0, 0, 2);
        addSquare(spline, "B", 1, 1, 2);
        const int32_t group = addShape(spline, "G", {}, false);
        const int32_t member = addSquare(spline, "C", 5, 5, 1);
        ASSERT_TRUE(spline.addShapeChild(group, member, 0));
        tool.setMode(c.mode);
        tool.setAction(c.mode);
        for (int32_t s = 0; s < spline.getShapeCount(); ++s)
            if (spline.getShape(s).name == c.selected)
                tool.delegate.selectShape(s, false, false);
        bool onPlane = true;
        R region = R::Reserved;
        const int32_t hit = tool.getShapeAt(c.pointer, nullptr, &onPlane, &region);
        EXPECT_EQ(hit < 0 ? std::string() : spline.getShape(hit).name, std::string(c.expected)) << c.what;
        EXPECT_EQ(region, c.region) << c.what;
        EXPECT_FALSE(onPlane) << c.what << ": a plain spline is not projected";
    }
}

// A shape's box in viewport points, and a group's box holding its members'.
TEST_F(VPToolSplineHitsTest, AShapesBoxSpansItsPointsAndAGroupsItsMembers)
{
    HitTool<VPToolSpline> tool;
    SplineBase& spline = *tool.delegate.spline;
    const int32_t a = addSquare(spline, "A", 1, 1, 2);
    const int32_t group = addShape(spline, "G", {}, false);
    const int32_t first = addSquare(spline, "C", 0, 0, 1);
    const int32_t second = addSquare(spline, "D", 3, 2, 1);
    ASSERT_TRUE(spline.addShapeChild(group, first, 0));
    ASSERT_TRUE(spline.addShapeChild(group, second, 1));

    const VPToolSpline::BoundingBox box = tool.getShapeBoundingBox(a, false, false);
    EXPECT_EQ(box.origin, vec4(100, 100, 0, 0));
    EXPECT_FLOAT_EQ(box.lengthU, 200);
    EXPECT_FLOAT_EQ(box.lengthV, 200);
    EXPECT_EQ(box.getPoint(0), vec4(300, 300, 0, 0));
    const VPToolSpline::BoundingBox local = tool.getShapeBoundingBox(a, false, true);
    EXPECT_EQ(local.origin, vec4(1, 1, 0, 0));
    EXPECT_FLOAT_EQ(local.lengthU, 2);

    const VPToolSpline::BoundingBox groupBox = tool.getShapeBoundingBox(group, false, false);
    EXPECT_EQ(groupBox.origin, vec4(0, 0, 0, 0));
    EXPECT_FLOAT_EQ(groupBox.lengthU, 400);
    EXPECT_FLOAT_EQ(groupBox.lengthV, 300);
    EXPECT_FLOAT_EQ(tool.getShapeBoundingBox(99, false, false).lengthU, 0) << "a bad index has no box";
}

// Dragging what the press took: one point, the selected points or the selected shapes,
// each drag step from the press, nothing until the pointer leaves a press that selected.
TEST_F(VPToolSplineHitsTest, ADragMovesWhatThePressTook)
{
    struct Case {
        const char* what;
        vec4 press, drag;
        bool preselectAll;
        bool allowMove;
        // A press on a plain spline's shape body does not count as on the plane; in the
        // program its shapes are moved on the plane or over a mesh.
        bool pressOnPlane;
        std::vector<vec4> after;
        const char* hint;
    };
    const std::vector<vec4> unmoved = {vec4(0, 0, 0, 1), vec4(1, 1, 0, 1), vec4(2, 0, 0, 1)};
    const Case cases[] = {
        {"a point follows the pointer", vec4(100, 100, 0, 0), vec4(150, 120, 0, 0), false, true, false,
         {vec4(0, 0, 0, 1), vec4(1.5f, 1.2f, 0, 1), vec4(2, 0, 0, 1)}, "Move Spline Point"},
        {"a press that selected waits for 3 points", vec4(100, 100, 0, 0), vec4(102, 100, 0, 0), false, true, false,
         unmoved, ""},
        {"the selected points move together", vec4(100, 100, 0, 0), vec4(150, 120, 0, 0), true, true, false,
         {vec4(0.5f, 0.2f, 0, 1), vec4(1.5f, 1.2f, 0, 1), vec4(2.5f, 0.2f, 0, 1)}, ""},
        {"without moves they stay", vec4(100, 100, 0, 0), vec4(150, 120, 0, 0), true, false, false,
         unmoved, ""},
        {"a shape's body moves the selected shape", vec4(150, 50, 0, 0), vec4(150, 150, 0, 0), false, true, true,
         {vec4(0, 1, 0, 1), vec4(1, 2, 0, 1), vec4(2, 1, 0, 1)}, "Move Spline Points"},
    };
    for (const Case& c : cases) {
        HitTool<VPToolSpline> tool;
        SplineBase& spline = *tool.delegate.spline;
        addShape(spline, "A", {at(0, 0), at(1, 1), at(2, 0)}, false);
        tool.setActive(true);
        tool.setMode(SplineToolAction::Edit);
        tool.setAction(SplineToolAction::Edit);
        tool.settings().allowMove = c.allowMove;
        if (c.preselectAll)
            for (int32_t i = 0; i < 3; ++i)
                tool.delegate.selectPoint(0, i, true, false);
        tool.updateInputParams(nullptr, c.press, false, false);
        History::getAndClearHint();
        ASSERT_TRUE(tool.VPMouseDown(nullptr, c.press, 1, false)) << c.what;
        if (c.pressOnPlane)
            tool.pressedOnPlane = true;
        tool.VPMouseDrag(nullptr, c.drag, 1);
        // A second step re-applies the whole drag from the press.
        tool.VPMouseDrag(nullptr, c.drag, 1);
        const std::string hint = History::getAndClearHint();
        tool.VPMouseUp(nullptr);
        std::vector<vec4> positions;
        for (const SplinePoint& p : spline.getShape(0).points)
            positions.push_back(p.position);
        ASSERT_EQ(positions.size(), c.after.size()) << c.what;
        for (size_t i = 0; i < positions.size(); ++i) {
            EXPECT_NEAR(positions[i].x, c.after[i].x, 1e-5f) << c.what << " point " << i;
            EXPECT_NEAR(positions[i].y, c.after[i].y, 1e-5f) << c.what << " point " << i;
        }
        EXPECT_EQ(hint, c.hint) << c.what;
        tool.setActive(false);
    }
}

// A surface point dragged past the edge of the piece of mesh it was pressed on stops at that
// edge (the nearest point towards the pointer that still shows the piece) instead of jumping
// onto the surface beyond; within the piece it follows the pointer.
TEST_F(VPToolSplineHitsTest, ASurfacePointDraggedOffItsPieceStopsAtItsEdge)
{
    struct Tool : HitTool<VPToolSpline> {
        bool submeshIsPaintable(const SubMeshSceneObject* submesh) const override { return submesh != nullptr; }
        // Beyond x = 200 points the viewport shows another object.
        PixelSample sampleViewport(Viewport* viewport, const vec4& pixel) override
        {
            PixelSample sample = HitTool<VPToolSpline>::sampleViewport(viewport, pixel);
            if (pixel.x > 200.5f)
                sample.hitObject = other.get();
            return sample;
        }
        bool sameSurfacePiece(const PixelSample& a, const PixelSample& b) const override
        {
            return a.hitObject && a.hitObject == b.hitObject;
        }
        SmartReference<SubMeshSceneObject> other{new SubMeshSceneObject(nullptr)};
    };
    struct Case {
        const char* what;
        vec4 drag;
        vec2 expected;
    };
    const Case cases[] = {
        {"within the piece the point follows", vec4(150, 120, 0, 0), vec2(1.5f, 1.2f)},
        {"past its edge the point stops there", vec4(300, 100, 0, 0), vec2(2.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        Tool tool;
        tool.delegate.spline = SmartReference<SplineBase>(new GeodesicSpline);
        SplineBase& spline = *tool.delegate.spline;
        addShape(spline, "A", {at(0, 0), at(1, 1), at(0, 2)}, false);
        tool.setActive(true);
        tool.setMode(SplineToolAction::Edit);
        tool.setAction(SplineToolAction::Edit);
        const vec4 press(100, 100, 0, 0);
        tool.updateInputParams(nullptr, press, false, false);
        ASSERT_TRUE(tool.VPMouseDown(nullptr, press, 1, false)) << c.what;
        tool.VPMouseDrag(nullptr, vec4(105, 100, 0, 0), 1);
        tool.VPMouseDrag(nullptr, c.drag, 1);
        tool.VPMouseUp(nullptr);
        const vec4 moved = spline.getShape(0).points[1].position;
        EXPECT_NEAR(moved.x, c.expected.x, 0.011f) << c.what;
        EXPECT_NEAR(moved.y, c.expected.y, 0.011f) << c.what;
        tool.setActive(false);
    }
}

// The release: a rectangle selects the points inside it, a pressed point is deleted only
// where it was pressed, an empty stamped shape goes.
TEST_F(VPToolSplineHitsTest, TheReleaseSelectsInARectangleDeletesAndDiscards)
{
    {
        HitTool<VPToolSpline> tool;
        SplineBase& spline = *tool.delegate.spline;
        addShape(spline, "A", {at(0, 0), at(1, 1), at(2, 0)}, false);
        tool.setActive(true);
        tool.setMode(SplineToolAction::Edit);
        tool.setAction(SplineToolAction::Edit);
        ASSERT_TRUE(tool.VPMouseDown(nullptr, vec4(-50, -50, 0, 0), 1, false));
        EXPECT_EQ(tool.action(), SplineToolAction::BoxSelect);
        tool.VPMouseDrag(nullptr, vec4(150, 150, 0, 0), 1);
        tool.VPMouseUp(nullptr);
        const std::set<SplineIndex> selected = tool.delegate.getSelectedPoints();
        EXPECT_EQ(selected, (std::set<SplineIndex>{{0, 0}, {0, 1}}));

        // With Shift the rectangle adds (as the point tool's press leaves the selection).
        const auto release = [&](vec4 from, vec4 to) {
            tool.setAction(SplineToolAction::BoxSelect);
            tool.mouseHeld = true;
            tool.pressPointer = from;
            tool.pointer = to;
            tool.VPMouseUp(nullptr);
        };
        tool.holdShift(true);
        release(vec4(190, -10, 0, 0), vec4(210, 10, 0, 0));
        EXPECT_EQ(tool.delegate.getSelectedPoints().size(), 3u);
        tool.holdShift(false);
        tool.delegate.selectShape(0, true, false);
        tool.delegate.clearPointSelection();
        release(vec4(500, 500, 0, 0), vec4(600, 600, 0, 0));
        EXPECT_TRUE(tool.delegate.getSelectedPoints().empty());
        EXPECT_TRUE(tool.delegate.getSelectedShapes(false).empty());
    }
    for (const bool sameplace : {false, true}) {
        HitTool<VPToolSpline> tool;
        SplineBase& spline = *tool.delegate.spline;
        addShape(spline, "A", {at(0, 0), at(1, 1), at(2, 0)}, false);
        tool.mouseHeld = true;
        tool.setMode(SplineToolAction::Edit);
        tool.setAction(SplineToolAction::Delete);
        tool.pressedPoint = SplineSubPoint{1, 0};
        tool.hoveredPoint = sameplace ? SplineSubPoint{1, 0} : SplineSubPoint{2, 0};
        tool.VPMouseUp(nullptr);
        EXPECT_EQ(spline.getPointsInShape(0), sameplace ? 2 : 3) << sameplace;
        EXPECT_EQ(tool.pressedPoint.point, -1);
    }
    {
        HitTool<VPToolSplineShape> tool;
        SplineBase& spline = *tool.delegate.spline;
        addShape(spline, "A", {at(0, 0), at(1, 1)}, false);
        const int32_t flat = addShape(spline, "Rectangle 1", {at(3, 3), at(3, 3)}, true);
        tool.createdShape = flat;
        tool.mouseHeld = true;
        tool.VPMouseUp(nullptr);
        EXPECT_EQ(spline.getShapeCount(), 1) << "a stamp of no extent is deleted";
        tool.createdShape = 0;
        tool.VPMouseUp(nullptr);
        EXPECT_EQ(spline.getShapeCount(), 1) << "a stamp with an extent stays";
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The tool's own mapping through the event's camera: an orthographic view two units high
// over 200 x 200 render pixels at two pixels a point, looking down -z from z = 5.
class CameraTool : public VPToolSpline {
public:
    explicit CameraTool(SplineBase* spline) { delegate.spline = SmartReference<SplineBase>(spline); }
    SplineDelegate* getDelegate(Viewport*) const override { return &delegate; }
    PixelSample sampleViewport(Viewport*, const vec4&) override { return PixelSample(); }
    void look()
    {
        setMode(SplineToolAction::Edit);
        setAction(SplineToolAction::Edit);
        eventView.width = eventView.height = 200;
        eventView.projection = View::kOrthographic;
        eventView.orthoHeight = 2.0f;
        eventView.nearPlane = 0.1f;
        eventView.farPlane = 100.0f;
        eventView.transform = matrix();
        eventView.transform.translate(0.0f, 0.0f, 5.0f);
        eventPixelScale = 2.0f;
        eventViewValid = true;
    }
    mutable TestSplineDelegate delegate;
};

TEST_F(VPToolSplineHitsTest, PositionsMapThroughTheEventsCameraIntoViewportPoints)
{
    CameraTool tool(new SplineBase);
    EXPECT_EQ(tool.toPixelSpace(nullptr, vec4(0.5f, 0.5f, 0, 1), false).w, 0.0f) << "no camera, no position";
    tool.look();
    const vec4 p = tool.toPixelSpace(nullptr, vec4(0.5f, -0.5f, 0, 1), false);
    EXPECT_NEAR(p.x, 75.0f, 1e-3f);
    EXPECT_NEAR(p.y, 25.0f, 1e-3f);
    EXPECT_GT(p.w, 0.0f);

    // A point of the spline is found at the viewport point it shows at.
    addShape(*tool.delegate.spline, "A", {at(0.5f, -0.5f), at(-0.5f, 0.5f)}, false);
    vec4 offset, snapped;
    EXPECT_EQ(tool.getPointAt(vec4(77, 24, 0, 0), nullptr, offset, snapped, nullptr).point, 0);
    EXPECT_EQ(tool.getPointAt(vec4(26, 75, 0, 0), nullptr, offset, snapped, nullptr).point, 1);
}

// In decal space the points lie on the plane in the scene: a point is found where the
// plane shows it, and a viewport point cast onto the plane gives its plane coordinates.
TEST_F(VPToolSplineHitsTest, DecalSpacePointsAreFoundWhereThePlaneShowsThem)
{
    auto* projected = new ProjectedSpline;
    projected->plane.scaleFactor = 1.0f;
    projected->plane.uvScale = vec2(1.0f, 1.0f);
    CameraTool tool(projected);
    tool.look();
    addShape(*projected, "A", {at(0.2f, 0.3f), at(-0.4f, 0.1f)}, false);
    projected->shapesChanged();

    const vec4 shown = tool.toPixelSpace(nullptr, vec4(0.2f, 0.3f, 0, 1), true);
    ASSERT_GT(shown.w, 0.0f);
    vec4 offset, snapped;
    bool onPlane = false;
    const SplineSubPoint hit = tool.getPointAt(vec4(shown.x + 1, shown.y, 0, 0), nullptr, offset, snapped, &onPlane);
    EXPECT_EQ(hit.point, 0);
    EXPECT_TRUE(onPlane);

    // The cast of another point than the event's pointer goes through the camera.
    tool.pointer = vec4(-1, -1, 0, 0);
    vec4 back;
    ASSERT_TRUE(tool.castToSplinePlane(nullptr, vec4(shown.x, shown.y, 0, 0), back));
    EXPECT_NEAR(back.x, 0.2f, 1e-3f);
    EXPECT_NEAR(back.y, 0.3f, 1e-3f);
    EXPECT_EQ(back.w, 1.0f);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

std::pair<vec4, vec4> pointBounds(const SplineShape& shape)
{
    vec4 lo(1e9f, 1e9f, 0, 0), hi(-1e9f, -1e9f, 0, 0);
    for (const SplinePoint& p : shape.points) {
        lo = vec4(std::min(lo.x, p.position.x), std::min(lo.y, p.position.y), 0, 0);
        hi = vec4(std::max(hi.x, p.position.x), std::max(hi.y, p.position.y), 0, 0);
    }
    return {lo, hi};
}

// A shape tool's drag stamps its shape into the dragged box, replaced at every step, named
// and selected alone; a press without a move stamps nothing.
TEST_F(VPToolSplineHitsTest, AShapeDragStampsItsShapeIntoTheDraggedBox)
{
    HitTool<VPToolSplineShape> tool;
    tool.showsPlane = true;
    SplineBase& spline = *tool.delegate.spline;
    tool.setActive(true);
    ASSERT_TRUE(tool.VPMouseDown(nullptr, vec4(100, 100, 0, 0), 1, false));
    EXPECT_EQ(spline.getShapeCount(), 0) << "no shape before the pointer moves";
    tool.VPMouseDrag(nullptr, vec4(300, 200, 0, 0), 1);
    tool.VPMouseDrag(nullptr, vec4(200, 300, 0, 0), 1);
    ASSERT_EQ(spline.getShapeCount(), 1) << "each step replaces the stamp";
    EXPECT_EQ(spline.getShape(0).name, "Rectangle 1");
    EXPECT_TRUE(tool.delegate.shapeIsSelected(0));
    auto [lo, hi] = pointBounds(spline.getShape(0));
    EXPECT_NEAR(lo.x, 1, 1e-4f);
    EXPECT_NEAR(hi.x, 2, 1e-4f);
    EXPECT_NEAR(lo.y, 1, 1e-4f);
    EXPECT_NEAR(hi.y, 3, 1e-4f);
    tool.VPMouseUp(nullptr);
    EXPECT_EQ(spline.getShapeCount(), 1) << "the release keeps it";

    // Control stamps from the centre.
    tool.holdControl(true);
    tool.VPMouseDown(nullptr, vec4(600, 600, 0, 0), 1, false);
    tool.VPMouseDrag(nullptr, vec4(700, 650, 0, 0), 1);
    tool.VPMouseUp(nullptr);
    tool.holdControl(false);
    ASSERT_EQ(spline.getShapeCount(), 2);
    std::tie(lo, hi) = pointBounds(spline.getShape(1));
    EXPECT_NEAR(0.5f * (lo.x + hi.x), 6, 1e-4f);
    EXPECT_NEAR(0.5f * (lo.y + hi.y), 6, 1e-4f);

    tool.VPMouseDown(nullptr, vec4(900, 900, 0, 0), 1, false);
    tool.VPMouseUp(nullptr);
    EXPECT_EQ(spline.getShapeCount(), 2) << "a click stamps nothing";
    tool.setActive(false);
}

// On a surface layer the shape tools lay their stamp onto the mesh point by point: the drag
// makes a shape whose points are the surface under the stretched stamp's points, named,
// selected alone and undone as "Add Spline Shape"; a stamp reaching off the mesh makes none.
TEST_F(VPToolSplineHitsTest, AShapeDragOnASurfaceLaysItsStampOntoTheMesh)
{
    struct OnGrid : GeodesicSpline {
        OnGrid() { tracer->setMesh(test::surfaceGrid(8, 8.0f)); }
        SurfaceTracer* getTracer(int32_t) const override { return tracer.get(); }
        SmartReference<SurfaceTracer> tracer{new SurfaceTracer()};
    };
    struct Tool : HitTool<VPToolSplineShape> {
        bool submeshIsPaintable(const SubMeshSceneObject* submesh) const override { return submesh != nullptr; }
        // The mesh ends at 500 points.
        PixelSample sampleViewport(Viewport* viewport, const vec4& pixel) override
        {
            PixelSample sample = HitTool<VPToolSplineShape>::sampleViewport(viewport, pixel);
            if (pixel.x > 500.0f)
                sample.hitObject = nullptr;
            return sample;
        }
    };
    Tool tool;
    tool.delegate.spline = SmartReference<SplineBase>(new OnGrid);
    SplineBase& spline = *tool.delegate.spline;
    tool.setActive(true);
    tool.eventViewValid = true;
    ASSERT_NE(tool.stampSettings, nullptr);
    ASSERT_NE(tool.stampSettings->projectMode, 0);
    tool.VPMouseDown(nullptr, vec4(100, 100, 0, 0), 1, false);
    History::getAndClearHint();
    tool.VPMouseDrag(nullptr, vec4(300, 200, 0, 0), 1);
    tool.VPMouseDrag(nullptr, vec4(200, 300, 0, 0), 1);
    EXPECT_EQ(History::getAndClearHint(), "Add Spline Shape");
    tool.VPMouseUp(nullptr);
    ASSERT_EQ(spline.getShapeCount(), 1) << "each step replaces the stamp, the release keeps it";
    const SplineShape& laid = spline.getShape(0);
    EXPECT_EQ(laid.name, "Rectangle 1");
    EXPECT_TRUE(tool.delegate.shapeIsSelected(0));
    auto [lo, hi] = pointBounds(laid);
    EXPECT_NEAR(lo.x, 1, 1e-4f);
    EXPECT_NEAR(hi.x, 2, 1e-4f);
    EXPECT_NEAR(lo.y, 1, 1e-4f);
    EXPECT_NEAR(hi.y, 3, 1e-4f);
    for (const SplinePoint& p : laid.points)
        EXPECT_GE(p.triangle, 0) << "each point keeps the triangle under it";

    tool.VPMouseDown(nullptr, vec4(400, 100, 0, 0), 1, false);
    EXPECT_EQ(spline.getShapeCount(), 1) << "no shape before the pointer moves";
    tool.VPMouseDrag(nullptr, vec4(450, 200, 0, 0), 1);
    EXPECT_EQ(spline.getShapeCount(), 2) << "on the mesh";
    tool.VPMouseDrag(nullptr, vec4(600, 200, 0, 0), 1);
    EXPECT_EQ(tool.createdShape, -1);
    tool.VPMouseUp(nullptr);
    EXPECT_EQ(spline.getShapeCount(), 1) << "a stamp reaching off the mesh makes nothing";
    tool.setActive(false);
}

// The line tool draws a straight two-point line; Shift constrains its end; a click without
// a move leaves no line.
TEST_F(VPToolSplineHitsTest, TheLineToolDrawsAStraightLine)
{
    HitTool<VPToolSplineLine> tool;
    tool.showsPlane = true;
    SplineBase& spline = *tool.delegate.spline;
    tool.setActive(true);
    History::getAndClearHint();
    ASSERT_TRUE(tool.VPMouseDown(nullptr, vec4(100, 100, 0, 0), 1, false));
    EXPECT_EQ(History::getAndClearHint(), "Add Spline Line");
    tool.holdShift(true);
    tool.VPMouseDrag(nullptr, vec4(300, 120, 0, 0), 1);
    tool.holdShift(false);
    tool.VPMouseUp(nullptr);
    ASSERT_EQ(spline.getShapeCount(), 1);
    const SplineShape& line = spline.getShape(0);
    ASSERT_EQ(line.points.size(), 2u);
    EXPECT_EQ(line.name, "Line 1");
    EXPECT_FALSE(line.looped);
    EXPECT_NEAR(line.points[0].position.x, 1, 1e-4f);
    EXPECT_NEAR(line.points[0].position.y, 1, 1e-4f);
    EXPECT_NEAR(line.points[1].position.y, 1, 1e-4f) << "Shift keeps the line level";
    EXPECT_GT(line.points[1].position.x, 2.9f);

    tool.VPMouseDown(nullptr, vec4(600, 600, 0, 0), 1, false);
    tool.VPMouseUp(nullptr);
    EXPECT_EQ(spline.getShapeCount(), 1) << "a line of no length is dropped";
    tool.setActive(false);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Turning by the rotate ring: Shift snaps the applied angle to 45 degrees while the drag's
// own angle keeps growing unsnapped; scaling by a box corner keeps the opposite corner,
// and with Shift the aspect.
TEST_F(VPToolSplineHitsTest, TheRingTurnsAndTheCornersScaleTheShape)
{
    const auto setUp = [](HitTool<VPToolSpline>& tool, SplineToolAction action, VPToolSpline::ShapeRegion region) {
        addSquare(*tool.delegate.spline, "A", 0, 0, 2);
        tool.setMode(action);
        tool.setAction(action);
        tool.pressedShape = 0;
        tool.pressedRegion = region;
        tool.editOnPlane = tool.pressedOnPlane = true;
        tool.pressedShapeBox = tool.getShapeBoundingBox(0, false, false);
        tool.pressedShapeLocalBox = tool.getShapeBoundingBox(0, false, true);
    };
    const auto turnTo = [](HitTool<VPToolSpline>& tool, float degrees) {
        tool.previousPointer = tool.pointer;
        const float a = degrees * 3.14159265f / 180.0f;
        tool.pointer = vec4(100 + 100 * std::cos(a), 100 + 100 * std::sin(a), 0, 0);
        return tool.transformSelectedShape(nullptr);
    };
    // Every corner of the square about (1, 1) at its distance, lying on an axis through
    // the centre when turned by a multiple of 45 degrees.
    const auto onAxes = [](const SplineShape& s) {
        bool all = true;
        for (const SplinePoint& p : s.points) {
            EXPECT_NEAR(std::hypot(p.position.x - 1, p.position.y - 1), 1.41421f, 1e-3f);
            all = all && (std::fabs(p.position.x - 1) < 1e-3f || std::fabs(p.position.y - 1) < 1e-3f);
        }
        return all;
    };
    {
        HitTool<VPToolSpline> tool;
        setUp(tool, SplineToolAction::Rotate, VPToolSpline::ShapeRegion::RotateRing);
        tool.settings().allowRotate = true;
        tool.pointer = vec4(200, 100, 0, 0);
        tool.holdShift(true);
        ASSERT_TRUE(turnTo(tool, 30));
        EXPECT_NEAR(tool.dragAngle, 30, 0.1f);
        EXPECT_TRUE(onAxes(tool.delegate.spline->getShape(0))) << "30 degrees snap to 45";
        ASSERT_TRUE(turnTo(tool, 60));
        EXPECT_NEAR(tool.dragAngle, 60, 0.1f) << "the drag's angle grows unsnapped";
        EXPECT_TRUE(onAxes(tool.delegate.spline->getShape(0))) << "60 degrees snap to 45";
        tool.holdShift(false);
        ASSERT_TRUE(turnTo(tool, 60));
        EXPECT_FALSE(onAxes(tool.delegate.spline->getShape(0))) << "without Shift the shape turns by 60";
        EXPECT_EQ(History::getAndClearHint(), "Rotate Spline Shape");
    }
    for (const bool shift : {false, true}) {
        HitTool<VPToolSpline> tool;
        setUp(tool, SplineToolAction::Scale, VPToolSpline::ShapeRegion::BoxCorner0);
        tool.settings().allowScale = true;
        tool.currentParams.value = vec4(3, 2.5f, 0, 1);
        tool.holdShift(shift);
        ASSERT_TRUE(tool.transformSelectedShape(nullptr));
        const auto bounds = tool.delegate.spline->getShapeBounds(0, SplineSpace::Stored, false, vec4(1, 0, 0, 0),
                                                                 vec4(0, 1, 0, 0));
        EXPECT_NEAR(bounds.first.x, 0, 1e-4f) << shift;
        EXPECT_NEAR(bounds.first.y, 0, 1e-4f) << shift;
        EXPECT_NEAR(bounds.second.x, 3, 1e-4f) << shift;
        EXPECT_NEAR(bounds.second.y, shift ? 3 : 2.5f, 1e-4f) << shift;
        EXPECT_EQ(History::getAndClearHint(), "Scale Spline Shape");
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// On a decal plane the pointer snaps to the plane's grid (its rectangle in divisions times
// subdivisions) while grid snapping is on, and the edit takes the grid point.
TEST_F(VPToolSplineHitsTest, OnADecalPlaneThePointerSnapsToTheGrid)
{
    struct Case {
        const char* what;
        bool enabled, grid;
        vec2 at;        // plane coordinates under the pointer
        vec2 expected;  // the position the edit takes
    };
    const Case cases[] = {
        {"snapped to the nearest grid point", true, true, vec2(0.27f, 0.13f), vec2(0.25f, 0.125f)},
        {"below the origin side as well", true, true, vec2(-0.81f, -0.44f), vec2(-0.75f, -0.5f)},
        {"grid snapping off", true, false, vec2(0.27f, 0.13f), vec2(0.27f, 0.13f)},
        {"all snapping off", false, true, vec2(0.27f, 0.13f), vec2(0.27f, 0.13f)},
    };
    for (const Case& c : cases) {
        Preferences::Global.vectorSnapEnabled = c.enabled;
        Preferences::Global.vectorSnapGrid = c.grid;
        auto* projected = new ProjectedSpline;
        projected->plane.scaleFactor = 1.0f;
        projected->plane.uvScale = vec2(1.0f, 1.0f);
        projected->planeExtentMin = vec2(-1.0f, -1.0f);
        projected->planeExtentMax = vec2(1.0f, 1.0f);
        projected->gridDivisions = 4;
        projected->gridSubdivisions = 4;
        CameraTool tool(projected);
        tool.look();
        const vec4 shown = tool.toPixelSpace(nullptr, vec4(c.at.x, c.at.y, 0, 1), true);
        // The event's ray through the pointer, as the viewport gives it.
        float origin[3];
        tool.eventView.unproject(origin, shown.x * tool.eventPixelScale, shown.y * tool.eventPixelScale);
        tool.eventRayOrigin = vec4(origin[0], origin[1], origin[2], 1);
        tool.eventRayDirection = vec4(0, 0, -1, 0);
        tool.updateInputParams(nullptr, vec4(shown.x, shown.y, 0, 0), false, false);
        EXPECT_NEAR(tool.currentParams.value.x, c.expected.x, 1e-4f) << c.what;
        EXPECT_NEAR(tool.currentParams.value.y, c.expected.y, 1e-4f) << c.what;
        const vec4 target = tool.toPixelSpace(nullptr, vec4(c.expected.x, c.expected.y, 0, 1), true);
        EXPECT_NEAR(tool.snappedPointer.x, target.x, 1e-2f) << c.what;
        EXPECT_NEAR(tool.grabOffset.x, target.x - shown.x, 1e-2f) << c.what;
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A surface spline keeps its points in its mesh object's frame: with the object moved, its
// points, outlines and rectangle selection are where the object put them.
TEST_F(VPToolSplineHitsTest, ASurfaceSplinesPointsAreFoundWhereItsMeshObjectStands)
{
    struct Moved : GeodesicSpline {
        matrix getMeshMatrix(int32_t) const override
        {
            matrix m;
            m.m[12] = 10.0f;  // the mesh object stands at x = 10
            return m;
        }
    };
    HitTool<VPToolSpline> tool;
    tool.delegate.spline = SmartReference<SplineBase>(new Moved);
    SplineBase& spline = *tool.delegate.spline;
    addShape(spline, "A", {at(0, 0), at(1, 1, vec4(0.3f, 0, 0, 0))}, false);
    tool.setMode(SplineToolAction::Edit);
    tool.setAction(SplineToolAction::Edit);

    vec4 offset, snapped;
    EXPECT_EQ(tool.getPointAt(vec4(1102, 101, 0, 0), nullptr, offset, snapped, nullptr).point, 1);
    EXPECT_EQ(tool.getPointAt(vec4(1130, 100, 0, 0), nullptr, offset, snapped, nullptr).element,
              SplinePointElement::OutHandle);
    EXPECT_EQ(tool.getPointAt(vec4(102, 101, 0, 0), nullptr, offset, snapped, nullptr).point, -1)
        << "nothing where the points would be unmoved";

    VPToolSpline::ShapeRegion region;
    EXPECT_EQ(tool.getShapeAt(vec4(1050, 52, 0, 0), nullptr, nullptr, &region), 0) << "the moved outline";
    EXPECT_EQ(tool.getShapeAt(vec4(50, 52, 0, 0), nullptr, nullptr, &region), -1);

    // Its centroid widget stands at the moved centroid.
    tool.delegate.selectShape(0, false, false);
    const vec4 centroid = tool.locateShapeWidget(nullptr, 0, VPToolSpline::ShapeRegion::Centroid);
    EXPECT_NEAR(centroid.x, 1050, 1e-3f);
    EXPECT_NEAR(centroid.y, 50, 1e-3f);
    tool.delegate.clearShapeSelection();

    tool.pressPointer = vec4(950, -50, 0, 0);
    tool.pointer = vec4(1050, 50, 0, 0);
    tool.selectInRect(nullptr);
    EXPECT_EQ(tool.delegate.getSelectedPoints(), (std::set<SplineIndex>{{0, 0}}));
    EXPECT_NEAR(tool.getShapeBoundingBox(0, false, false).origin.x, 1000, 1e-3f);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The select tool takes whole shapes: over a point it finds the shape, never the point; the
// point tool finds the point.
TEST_F(VPToolSplineHitsTest, TheSelectToolFindsTheShapeNotItsPoints)
{
    const auto hits = [](auto& tool) {
        addShape(*tool.delegate.spline, "A", {at(0, 0), at(1, 1)}, false);
        tool.setMode(SplineToolAction::Edit);
        tool.setAction(SplineToolAction::Edit);
        vec4 offset, snapped;
        const int32_t point = tool.getPointAt(vec4(101, 100, 0, 0), nullptr, offset, snapped, nullptr).point;
        const int32_t shape = tool.getShapeAt(vec4(101, 100, 0, 0), nullptr, nullptr, nullptr);
        return std::make_pair(point, shape);
    };
    HitTool<VPToolSplineSelect> select;
    HitTool<VPToolSplinePoint> point;
    EXPECT_FALSE(select.pointEditing);
    EXPECT_EQ(hits(select), std::make_pair(-1, 0));
    EXPECT_EQ(hits(point), std::make_pair(1, 0));
}

// What the overlay shows stands where the hit tests find it, in the looks of the state:
// outlines of selected and hovered shapes, the points of selected shapes, the boxes,
// corner markers and ring of the transform modes, the add-point band, the selection
// rectangle.
TEST_F(VPToolSplineHitsTest, TheOverlayShowsWhatThePointerCanTake)
{
    using M = VPToolSpline::Overlay::Mark;
    using R = VPToolSpline::ShapeRegion;
    struct Case {
        const char* what;
        SplineToolAction mode, action;
        bool selectA, selectPoint2, editPoints;
        int32_t hoveredShape, hoveredPoint;
        R hoveredRegion;
        bool boxHeld;
        vec4 pointer;
        // Expected: outlines in the selected / hover colour, box loops, rings, other lines.
        int32_t selectedOutlines, hoverOutlines, boxes, rings, otherLines;
        int32_t points, selectedPoints, hoveredPoints, corners, hotCorners, centroids, addPoints;
    };
    const Case cases[] = {
        {"nothing selected or hovered shows nothing", SplineToolAction::Edit, SplineToolAction::Edit, false, false, true,
         -1, -1, R::None, false, vec4(900, 900, 0, 0), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"a hovered shape shows its outline only", SplineToolAction::Edit, SplineToolAction::Edit, false, false, true,
         0, -1, R::Body, false, vec4(900, 900, 0, 0), 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"a selected shape shows its outline, points and box", SplineToolAction::Edit, SplineToolAction::Edit, true,
         false, true, -1, -1, R::None, false, vec4(900, 900, 0, 0), 1, 0, 1, 0, 0, 4, 0, 0, 0, 0, 0, 0},
        {"a selected and a hovered point", SplineToolAction::Edit, SplineToolAction::Edit, true, true, true, 0, 1,
         R::None, false, vec4(900, 900, 0, 0), 1, 0, 1, 0, 0, 4, 1, 1, 0, 0, 0, 0},
        {"the select tool shows no points", SplineToolAction::Edit, SplineToolAction::Edit, true, false, false, -1, -1,
         R::None, false, vec4(900, 900, 0, 0), 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"scale mode: corners and centroid, the ring far from the pointer hidden", SplineToolAction::Scale,
         SplineToolAction::Scale, true, false, true, -1, -1, R::None, false, vec4(900, 900, 0, 0), 1, 0, 1, 0, 0, 4, 0,
         0, 4, 0, 1, 0},
        {"the ring shows near the pointer", SplineToolAction::Scale, SplineToolAction::Scale, true, false, true, -1, -1,
         R::None, false, vec4(100 + 141.42f + 12, 100, 0, 0), 1, 0, 1, 1, 0, 4, 0, 0, 4, 0, 1, 0},
        {"a hovered corner is hot and hides the ring", SplineToolAction::Scale, SplineToolAction::Scale, true, false,
         true, -1, -1, R::BoxCorner0, false, vec4(100 + 141.42f + 12, 100, 0, 0), 1, 0, 1, 0, 0, 4, 0, 0, 4, 1, 1, 0},
        {"box selection draws its rectangle", SplineToolAction::Edit, SplineToolAction::BoxSelect, false, false, true,
         -1, -1, R::None, true, vec4(50, 60, 0, 0), 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {"a click would continue the selected shape", SplineToolAction::Edit, SplineToolAction::Create, false, true,
         true, -1, -1, R::None, false, vec4(500, 40, 0, 0), 1, 0, 1, 0, 1, 4, 1, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        HitTool<VPToolSpline> tool;
        tool.eventViewValid = true;
        SplineBase& spline = *tool.delegate.spline;
        addShape(spline, "A", {at(0, 0), at(2, 0), at(2, 2), at(0, 2)}, false);
        tool.setMode(c.mode);
        tool.setAction(c.action);
        tool.pointEditing = c.editPoints;
        if (c.selectA)
            tool.delegate.selectShape(0, false, false);
        if (c.selectPoint2)
            tool.delegate.selectPoint(0, 3, false, false);
        tool.hoveredShape = c.hoveredShape;
        tool.hoveredPoint.shape = c.hoveredPoint >= 0 ? 0 : -1;
        tool.hoveredPoint.point = c.hoveredPoint;
        tool.hoveredRegion = c.hoveredRegion;
        tool.mouseHeld = c.boxHeld;
        tool.pressPointer = vec4(10, 20, 0, 0);
        tool.pointer = tool.snappedPointer = c.pointer;
        // The pointer's spline position (the fixture shows a unit as 100 pixels), as the input
        // update describes it; the move then previews the next point.
        tool.currentParams.value = vec4(c.pointer.x / 100.0f, c.pointer.y / 100.0f, 0.0f, 1.0f);
        tool.addOrAuditionPoint(nullptr, false);
        const VPToolSpline::Overlay overlay = tool.buildOverlay(nullptr);

        int32_t selectedOutlines = 0, hoverOutlines = 0, boxes = 0, rings = 0, others = 0;
        for (const VPToolSpline::Overlay::Line& line : overlay.lines) {
            if (line.points.size() > 100 && !line.loop) {
                selectedOutlines += line.inner == SplineUIDetails::lineInnerSelected;
                hoverOutlines += line.inner == SplineUIDetails::lineInnerHover;
                // Every outline sample lies on the square's sides, 0..200 points.
                for (const vec2& p : line.points)
                    EXPECT_TRUE(p.x >= -0.01f && p.x <= 200.01f && p.y >= -0.01f && p.y <= 200.01f) << c.what;
            } else if (line.points.size() == 128) {
                ++rings;
            } else if (line.loop && line.points.size() == 4 && line.points[2].x == 0 && line.points[2].y == 0) {
                ++boxes;
                EXPECT_EQ(line.points[0].x, 200) << c.what << ": the box's far corner";
            } else {
                ++others;
                if (c.boxHeld) {
                    ASSERT_EQ(line.points.size(), 4u) << c.what;
                    EXPECT_EQ(line.points[0].x, 10) << c.what;
                    EXPECT_EQ(line.points[2].y, 60) << c.what;
                }
                if (c.action == SplineToolAction::Create) {
                    ASSERT_GE(line.points.size(), 2u) << c.what;
                    EXPECT_EQ(line.points.front().x, 0) << c.what << ": the band starts at the shape's last point";
                    EXPECT_EQ(line.points.front().y, 200) << c.what;
                    EXPECT_NEAR(line.points.back().x, 500, 1e-3f) << c.what << ": and ends at the pointer";
                    EXPECT_NEAR(line.points.back().y, 40, 1e-3f) << c.what;
                }
            }
        }
        int32_t points = 0, selectedPoints = 0, hoveredPoints = 0, corners = 0, hot = 0, centroids = 0, adds = 0;
        for (const VPToolSpline::Overlay::Sprite& m : overlay.marks) {
            if (m.kind == M::Point) {
                ++points;
                selectedPoints += m.look == 2;
                hoveredPoints += m.look == 1;
                if (m.look == 2) {
                    EXPECT_EQ(m.at, vec2(0, 200)) << c.what << ": the selected point stands where it is picked";
                }
            }
            corners += m.kind == M::BoxCorner;
            hot += m.kind == M::BoxCorner && m.look == 1;
            centroids += m.kind == M::Centroid;
            adds += m.kind == M::AddPoint;
        }
        EXPECT_EQ(selectedOutlines, c.selectedOutlines) << c.what;
        EXPECT_EQ(hoverOutlines, c.hoverOutlines) << c.what;
        EXPECT_EQ(boxes, c.boxes) << c.what;
        EXPECT_EQ(rings, c.rings) << c.what;
        EXPECT_EQ(others, c.otherLines) << c.what;
        EXPECT_EQ(points, c.points) << c.what;
        EXPECT_EQ(selectedPoints, c.selectedPoints) << c.what;
        EXPECT_EQ(hoveredPoints, c.hoveredPoints) << c.what;
        EXPECT_EQ(corners, c.corners) << c.what;
        EXPECT_EQ(hot, c.hotCorners) << c.what;
        EXPECT_EQ(centroids, c.centroids) << c.what;
        EXPECT_EQ(adds, c.addPoints) << c.what;
    }
}

// A press finds the point under the pointer whatever the last press took and however near
// the curves through it pass: while a press is held the pressed point's neighbours are
// passed over, and a stale pressed point from the last press hid the point under the
// pointer; and a segment hit beat the point. Either way the press took the segment
// beside the point and its drag moved the segment's first point.
TEST_F(VPToolSplineHitsTest, APressFindsThePointUnderItWhateverTheLastPressTook)
{
    struct Case {
        const char* what;
        int32_t stalePoint, staleShape;
        vec4 pointer;
    };
    const Case cases[] = {
        {"no earlier press", -1, -1, vec4(101, 99, 0, 0)},
        {"the last press took the next point", 2, 0, vec4(101, 99, 0, 0)},
        {"the last press took the point before", 0, 0, vec4(101, 99, 0, 0)},
        // The curves on either side pass nearer than the point: the point still wins.
        {"a point beside the curves through it", -1, -1, vec4(101, 94, 0, 0)},
    };
    for (const Case& c : cases) {
        HitTool<VPToolSplinePoint> tool;
        SplineBase& spline = *tool.delegate.spline;
        addShape(spline, "A", {at(0, 0), at(1, 1), at(2, 0)}, false);
        tool.setActive(true);
        tool.setAction(SplineToolAction::Edit);
        tool.pressedPoint = SplineSubPoint{c.stalePoint, c.staleShape, 0, 0.0f, SplinePointElement::Point};
        tool.pressedShape = c.staleShape;
        tool.updateInputParams(nullptr, c.pointer, false, false);
        ASSERT_TRUE(tool.VPMouseDown(nullptr, c.pointer, 1, false)) << c.what;
        EXPECT_EQ(tool.pressedPoint.point, 1) << c.what;
        EXPECT_EQ(tool.pressedPoint.t, 0.0f) << c.what;
        EXPECT_EQ(tool.pressedPoint.element, SplinePointElement::Point) << c.what;
        EXPECT_EQ(tool.currentParams.point, 1) << c.what << ": the press's edit names the pressed point";
        tool.VPMouseUp(nullptr);
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A decal plane from (-1, -1) to (1, 1) with a grid step of 0.125, seen through the camera
// tool (50 points a plane unit).
ProjectedSpline* gridPlane()
{
    auto* projected = new ProjectedSpline;
    projected->plane.scaleFactor = 1.0f;
    projected->plane.uvScale = vec2(1.0f, 1.0f);
    projected->planeExtentMin = vec2(-1.0f, -1.0f);
    projected->planeExtentMax = vec2(1.0f, 1.0f);
    projected->gridDivisions = 4;
    projected->gridSubdivisions = 4;
    return projected;
}

// Points the event's ray at a plane position, as the viewport does for its pointer, and
// gives the viewport point that shows it.
vec4 aimAt(CameraTool& tool, float x, float y)
{
    const vec4 shown = tool.toPixelSpace(nullptr, vec4(x, y, 0, 1), true);
    float origin[3];
    tool.eventView.unproject(origin, shown.x * tool.eventPixelScale, shown.y * tool.eventPixelScale);
    tool.eventRayOrigin = vec4(origin[0], origin[1], origin[2], 1);
    tool.eventRayDirection = vec4(0, 0, -1, 0);
    return vec4(shown.x, shown.y, 0, 0);
}

// A box snaps by the corner nearest to a grid line along each axis (corners 0 and 2 along
// x, 1 and 3 along y): its centre moves by that corner's gap, and the distance is the
// length of both gaps in points.
TEST_F(VPToolSplineHitsTest, ABoxSnapsByItsCornerNearestToTheGrid)
{
    struct Case {
        const char* what;
        vec2 origin, size;
        vec2 centre;     // the snapped centre
        float distance;  // points
    };
    const Case cases[] = {
        {"x by the lower left, y by the lower right", vec2(0.27f, 0.13f), vec2(0.51f, 0.3f), vec2(0.505f, 0.275f),
         std::hypot(1.0f, 0.25f)},
        {"x by the upper right, y by the upper left", vec2(0.3f, -0.2f), vec2(0.44f, 0.2f), vec2(0.53f, -0.1f),
         0.5f},
        {"below the origin side", vec2(-0.61f, -0.88f), vec2(0.2f, 0.1f), vec2(-0.525f, -0.825f),
         std::hypot(0.75f, 0.25f)},
    };
    for (const Case& c : cases) {
        CameraTool tool(gridPlane());
        tool.look();
        VPToolSpline::BoundingBox box;
        box.origin = vec4(c.origin.x, c.origin.y, 0, 1);
        box.axisU = vec4(1, 0, 0, 0);
        box.axisV = vec4(0, 1, 0, 0);
        box.lengthU = c.size.x;
        box.lengthV = c.size.y;
        const VPToolSpline::SnapResult r = tool.snapBB(box, nullptr);
        ASSERT_TRUE(r.snapped) << c.what;
        EXPECT_NEAR(r.position.x, c.centre.x, 1e-4f) << c.what;
        EXPECT_NEAR(r.position.y, c.centre.y, 1e-4f) << c.what;
        EXPECT_EQ(r.position.z, 0.0f) << c.what;
        EXPECT_EQ(r.position.w, 1.0f) << c.what;
        EXPECT_NEAR(r.distance, c.distance, 1e-3f) << c.what;
        const vec4 shown = tool.toPixelSpace(nullptr, r.position, true);
        EXPECT_NEAR(r.pixel.x, shown.x, 1e-3f) << c.what;
        EXPECT_NEAR(r.pixel.y, shown.y, 1e-3f) << c.what;
    }
    CameraTool none(nullptr);
    EXPECT_FALSE(none.snapBB(VPToolSpline::BoundingBox(), nullptr).snapped);
}

// One shape dragged on its plane snaps to the grid by its box or by its centroid widget,
// whichever lands nearer; with grid snapping off it follows the pointer.
TEST_F(VPToolSplineHitsTest, AShapeDraggedOnItsPlaneSnapsByItsBoxOrItsCentroid)
{
    struct Case {
        const char* what;
        bool grid;
        vec2 drag;   // plane units
        vec2 moved;  // how far the shape goes
    };
    const Case cases[] = {
        // The box's left side and top land on grid lines 0.005 away; the centroid is 0.015 off.
        {"the box is nearer", true, vec2(0.03f, 0.01f), vec2(0.025f, 0.005f)},
        // The centroid lands 0.003 from a grid point, the box sides 0.007.
        {"the centroid is nearer", true, vec2(0.018f, 0.018f), vec2(0.015f, 0.015f)},
        {"grid snapping off", false, vec2(0.03f, 0.01f), vec2(0.03f, 0.01f)},
    };
    for (const Case& c : cases) {
        Preferences::Global.vectorSnapEnabled = true;
        Preferences::Global.vectorSnapGrid = c.grid;
        ProjectedSpline* projected = gridPlane();
        CameraTool tool(projected);
        tool.look();
        tool.pointEditing = false;  // whole shapes, as the select tool takes them
        addSquare(*projected, "A", 0.1f, 0.1f, 0.52f);
        projected->shapesChanged();
        tool.delegate.selectShape(0, false, false);
        tool.setActive(true);

        const vec4 press = aimAt(tool, 0.1f, 0.36f);  // on the left side, clear of the centroid
        tool.updateInputParams(nullptr, press, false, false);
        ASSERT_TRUE(tool.VPMouseDown(nullptr, press, 1, false)) << c.what;
        ASSERT_EQ(tool.pressedShape, 0) << c.what;
        ASSERT_NE(tool.pressedWidgetPos.x, -1.0f) << c.what;
        const vec4 drag = aimAt(tool, 0.1f + c.drag.x, 0.36f + c.drag.y);
        tool.VPMouseDrag(nullptr, drag, 1);
        tool.VPMouseDrag(nullptr, drag, 1);
        tool.VPMouseUp(nullptr);
        const SplineShape& shape = projected->getShape(0);
        EXPECT_NEAR(shape.points[0].position.x, 0.1f + c.moved.x, 1e-4f) << c.what;
        EXPECT_NEAR(shape.points[0].position.y, 0.1f + c.moved.y, 1e-4f) << c.what;
        EXPECT_NEAR(shape.points[2].position.x, 0.62f + c.moved.x, 1e-4f) << c.what;
        tool.setActive(false);
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The whole-shape rounding widget of a tool without point editing: a drag up or right rounds
// every corner (from the smallest radius that shows, capped per corner), down or left it
// sharpens them again; a tool with point editing leaves the radii alone.
TEST_F(VPToolSplineHitsTest, DraggingTheShapesRoundingWidgetSetsEveryCornersRadius)
{
    struct Case {
        const char* what;
        bool pointEditing;
        float start;   // every corner's radius before the press
        vec2 drag;     // points
        int expected;  // 0 sharp, 1 grown from the smallest, 2 start + change, -1 unchanged
    };
    const Case cases[] = {
        {"up and right rounds the corners", false, 0.0f, vec2(30, 40), 1},
        {"down and left sharpens them back", false, 0.3f, vec2(-6, -8), 2},
        {"far down and left leaves them sharp", false, 0.3f, vec2(-300, -400), 0},
        {"point editing keeps the radii", true, 0.0f, vec2(30, 40), -1},
    };
    for (const Case& c : cases) {
        HitTool<VPToolSpline> tool;
        SplineBase& spline = *tool.delegate.spline;
        addSquare(spline, "A", 0, 0, 1);
        for (SplinePoint& p : spline.getShape(0).points)
            p.radius = c.start;
        spline.shapesChanged();
        tool.setActive(true);
        tool.setMode(SplineToolAction::Edit);
        tool.setAction(SplineToolAction::Edit);
        tool.pointEditing = c.pointEditing;
        tool.showsPlane = true;  // the drag edits on the plane
        tool.delegate.selectShape(0, false, false);
        const std::vector<float> limits = spline.getIndividualMaxCornerRadii(0);
        ASSERT_EQ(limits.size(), 4u);

        const vec4 press(50, 50, 0, 0);  // the centroid, where the widget sits
        tool.updateInputParams(nullptr, press, false, false);
        History::getAndClearHint();
        ASSERT_TRUE(tool.VPMouseDown(nullptr, press, 1, false)) << c.what;
        const VPToolSpline::ShapeRegion region = tool.pressedRegion;
        const vec4 drag(50 + c.drag.x, 50 + c.drag.y, 0, 0);
        tool.VPMouseDrag(nullptr, drag, 1);
        tool.VPMouseDrag(nullptr, drag, 1);
        const std::string hint = History::getAndClearHint();
        // While the widget is held every rounded corner shows its arc.
        tool.eventViewValid = true;
        int arcs = 0;
        for (const VPToolSpline::Overlay::Line& line : tool.buildOverlay(nullptr).lines)
            arcs += line.inner.x > 0.88f && line.inner.y > 0.68f && line.inner.z < 0.02f && line.points.size() > 20;
        tool.VPMouseUp(nullptr);

        float mean = 0.0f, largest = 0.0f;
        for (float l : limits) {
            mean += l / 4.0f;
            largest = std::max(largest, l);
        }
        const float change = std::hypot(c.drag.x, c.drag.y) * (c.drag.x + c.drag.y > 0 ? 1.0f : -1.0f) / 300.0f * mean;
        const float minimum = spline.width * 0.5f * 1.25f;
        float r = c.start;
        if (c.expected == 0)
            r = 0.0f;
        else if (c.expected == 1)
            r = minimum + std::min(change, largest - minimum);
        else if (c.expected == 2)
            r = std::clamp(c.start + change, 0.0f, largest);
        if (c.expected != -1) {
            ASSERT_EQ(region, VPToolSpline::ShapeRegion::CornerRound) << c.what;
            EXPECT_EQ(hint, "Set Point Radius") << c.what;
        }
        int rounded = 0;
        for (int32_t i = 0; i < 4; ++i) {
            const float want = c.expected == -1 ? c.start : std::min(r, limits[size_t(i)]);
            EXPECT_NEAR(spline.getShape(0).points[size_t(i)].radius, want, 1e-5f) << c.what << " corner " << i;
            rounded += want > 0.0f;
        }
        if (c.expected != -1) {
            EXPECT_EQ(arcs, rounded) << c.what << ": the rounding arcs while the widget is held";
        }
        tool.setActive(false);
    }
}

// With point editing every corner that can be rounded has its own widget, 25 points from
// the corner along its bisector; dragging it along the bisector sets that corner's radius
// alone (linear in the drag), back towards the corner sharpens it, and the overlay shows
// the widgets and, while one is dragged, the corner's rounding arc.
TEST_F(VPToolSplineHitsTest, DraggingACornersRoundingWidgetSetsThatCornersRadius)
{
    struct Case {
        const char* what;
        float start;  // corner 0's radius before the press
        float along;  // the drag along the bisector, in points (negative: towards the corner)
        int expected; // 0 sharp, 1 grown from the smallest, 2 start + change
    };
    const Case cases[] = {
        {"into the corner's inside rounds it", 0.0f, 28.2842712f, 1},
        {"back towards the corner sharpens it", 0.3f, -14.1421356f, 2},
        {"past the corner leaves it sharp", 0.3f, -141.421356f, 0},
    };
    const float diagonal = 0.70710678f;
    const vec4 widget(25.0f * diagonal, 25.0f * diagonal, 0, 1);
    for (const Case& c : cases) {
        HitTool<VPToolSpline> tool;
        SplineBase& spline = *tool.delegate.spline;
        addSquare(spline, "A", 0, 0, 1);
        for (SplinePoint& p : spline.getShape(0).points)
            p.radius = c.start;
        spline.shapesChanged();
        tool.setActive(true);
        tool.setMode(SplineToolAction::Edit);
        tool.setAction(SplineToolAction::Edit);
        tool.pointEditing = true;
        tool.eventViewValid = true;  // the overlay maps through the test's camera
        tool.delegate.selectShape(0, false, false);
        ASSERT_TRUE(spline.pointCanBeRounded(SplineIndex{0, 0}));

        // Every corner of the selected square shows its widget where it is picked.
        const vec4 located = tool.locateCornerRoundWidget(nullptr, SplineIndex{0, 0}, 0.0f);
        EXPECT_NEAR(located.x, widget.x, 1e-3f) << c.what;
        EXPECT_NEAR(located.y, widget.y, 1e-3f) << c.what;
        // Linear in the radius: a circle of radius r has its centre r / sin 45 degrees away.
        const vec4 one = tool.locateCornerRoundWidget(nullptr, SplineIndex{0, 0}, 1.0f);
        EXPECT_NEAR(one.x - located.x, 100.0f, 1e-2f) << c.what;
        tool.updateInputParams(nullptr, widget, false, false);
        EXPECT_EQ(tool.hoveredPoint.point, 0) << c.what;
        EXPECT_EQ(tool.hoveredPoint.element, SplinePointElement::Radius) << c.what;
        const VPToolSpline::Overlay idle = tool.buildOverlay(nullptr);
        int widgets = 0;
        for (const VPToolSpline::Overlay::Sprite& m : idle.marks)
            widgets += m.kind == VPToolSpline::Overlay::Mark::CornerRound;
        EXPECT_EQ(widgets, 4) << c.what;

        History::getAndClearHint();
        ASSERT_TRUE(tool.VPMouseDown(nullptr, widget, 1, false)) << c.what;
        const float maximum = spline.getMaxCornerRadius(SplineIndex{0, 0}) * 0.98f;
        const vec4 drag(widget.x + c.along * diagonal, widget.y + c.along * diagonal, 0, 0);
        tool.VPMouseDrag(nullptr, drag, 1);
        tool.VPMouseDrag(nullptr, drag, 1);
        const std::string hint = History::getAndClearHint();
        // While the corner is dragged its rounding arc shows (when it has one).
        const VPToolSpline::Overlay held = tool.buildOverlay(nullptr);
        tool.VPMouseUp(nullptr);

        const float t = c.along / 141.421356f;
        const float minimum = spline.width * 0.5f * 1.25f;
        float r = 0.0f;
        if (c.expected == 1)
            r = minimum + std::min(t, maximum - minimum);
        else if (c.expected == 2)
            r = std::clamp(c.start + t, 0.0f, maximum);
        EXPECT_EQ(hint, "Set Point Radius") << c.what;
        EXPECT_NEAR(spline.getShape(0).points[0].radius, r, 1e-4f) << c.what;
        for (int32_t i = 1; i < 4; ++i)
            EXPECT_EQ(spline.getShape(0).points[size_t(i)].radius, c.start) << c.what << " corner " << i;
        if (r > 0.0f) {
            bool arc = false;
            for (const VPToolSpline::Overlay::Line& line : held.lines)
                arc = arc || (line.inner.x > 0.88f && line.inner.y > 0.68f && line.inner.z < 0.02f && line.points.size() > 20);
            EXPECT_TRUE(arc) << c.what << ": the rounding arc shows while the widget is dragged";
        }
        tool.setActive(false);
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The inside and the outline of a filled surface shape are where its mesh object stands: the
// core answers world positions, and a press deep inside the moved square (far from its
// outline) takes it, the place it would have unmoved does not.
TEST_F(VPToolSplineHitsTest, ASurfaceShapesInsideAndNearestPointAreWhereItsMeshObjectStands)
{
    struct Moved : GeodesicSpline {
        matrix getMeshMatrix(int32_t) const override
        {
            matrix m;
            m.m[12] = 10.0f;  // the mesh object stands at x = 10
            return m;
        }
    };
    HitTool<VPToolSpline> tool;
    tool.delegate.spline = SmartReference<SplineBase>(new Moved);
    SplineBase& spline = *tool.delegate.spline;
    spline.renderMode = SplineRenderMode::Solid;  // filled shapes
    addSquare(spline, "A", 0, 0, 2);
    ASSERT_TRUE(spline.shapeIsFilled(0));
    tool.setMode(SplineToolAction::Edit);
    tool.setAction(SplineToolAction::Edit);

    EXPECT_TRUE(spline.pointInsideShape(vec4(11, 1, 0, 1), 0, 0));
    EXPECT_FALSE(spline.pointInsideShape(vec4(1, 1, 0, 1), 0, 0)) << "the stored, unmoved place";
    EXPECT_EQ(spline.getShapeContainingPoint(vec4(11, 1, 0, 1), 0), 0);
    EXPECT_FALSE(spline.pointInsideShape(vec4(11, 1, 0, 1), 0, 1)) << "no such shape";

    SplineSubPoint nearest;
    const vec4 n = spline.getNearestPoint(vec4(11.5f, 2.3f, 0, 1), nearest, false, false, nullptr, false);
    EXPECT_EQ(nearest.shape, 0);
    EXPECT_EQ(nearest.point, 2);  // on the top side, from (2, 2) to (0, 2)
    EXPECT_NEAR(n.x, 11.5f, 1e-3f);
    EXPECT_NEAR(n.y, 2.0f, 1e-3f);
    SplineSubPoint other;
    other.shape = 1;
    spline.getNearestPoint(vec4(11.5f, 2.3f, 0, 1), other, true, false, nullptr, false);
    EXPECT_EQ(other.point, -1) << "restricted to a shape that does not exist";

    VPToolSpline::ShapeRegion region = VPToolSpline::ShapeRegion::None;
    EXPECT_EQ(tool.getShapeAt(vec4(1100, 100, 0, 0), nullptr, nullptr, &region), 0);
    EXPECT_EQ(region, VPToolSpline::ShapeRegion::Body);
    EXPECT_EQ(tool.getShapeAt(vec4(100, 100, 0, 0), nullptr, nullptr, &region), -1);
}

// A pressed point on a decal plane snaps onto the mirror plane (radial: onto the axis)
// within 9 points, unless the grid snapped first or symmetry snapping is off.
TEST_F(VPToolSplineHitsTest, APressedPointSnapsOntoTheSymmetryPlane)
{
    struct Case {
        const char* what;
        bool symPlane, grid, pressed, radial;
        vec2 at;        // plane coordinates under the pointer
        vec2 expected;  // the position the edit takes
    };
    const Case cases[] = {
        {"onto the mirror plane", true, false, true, false, vec2(0.25f, 0.3f), vec2(0.2f, 0.3f)},
        {"too far from it", true, false, true, false, vec2(0.6f, 0.3f), vec2(0.6f, 0.3f)},
        {"no point pressed", true, false, false, false, vec2(0.25f, 0.3f), vec2(0.25f, 0.3f)},
        {"symmetry snapping off", false, false, true, false, vec2(0.25f, 0.3f), vec2(0.25f, 0.3f)},
        {"the grid wins", true, true, true, false, vec2(0.27f, 0.3f), vec2(0.25f, 0.25f)},
        {"radial: onto the axis", true, false, true, true, vec2(0.23f, 0.05f), vec2(0.2f, 0.0f)},
    };
    for (const Case& c : cases) {
        Preferences::Global.vectorSnapEnabled = true;
        Preferences::Global.vectorSnapGrid = c.grid;
        Preferences::Global.vectorSnapSymPlane = c.symPlane;
        auto* projected = new ProjectedSpline;
        projected->plane.scaleFactor = 1.0f;
        projected->plane.uvScale = vec2(1.0f, 1.0f);
        projected->planeExtentMin = vec2(-1.0f, -1.0f);
        projected->planeExtentMax = vec2(1.0f, 1.0f);
        projected->gridDivisions = 4;
        projected->gridSubdivisions = 2;
        SplineSymmetry symmetry;
        symmetry.enabled = true;
        symmetry.type = c.radial ? SplineSymmetry::Radial : SplineSymmetry::Mirror;
        symmetry.origin = vec4(0.2f, 0.0f, 0.0f, 1.0f);
        symmetry.axis = c.radial ? vec3(0.0f, 0.0f, 1.0f) : vec3(1.0f, 0.0f, 0.0f);
        symmetry.copies = {matrix(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.4f, 0, 0, 1)};
        projected->setSymmetrySettings(symmetry);
        CameraTool tool(projected);
        tool.look();
        if (c.pressed)
            tool.pressedPoint = SplineSubPoint{0, 0, 0, 0.0f, SplinePointElement::Point};
        const vec4 shown = tool.toPixelSpace(nullptr, vec4(c.at.x, c.at.y, 0, 1), true);
        float origin[3];
        tool.eventView.unproject(origin, shown.x * tool.eventPixelScale, shown.y * tool.eventPixelScale);
        tool.eventRayOrigin = vec4(origin[0], origin[1], origin[2], 1);
        tool.eventRayDirection = vec4(0, 0, -1, 0);
        tool.updateInputParams(nullptr, vec4(shown.x, shown.y, 0, 0), false, false);
        EXPECT_NEAR(tool.currentParams.value.x, c.expected.x, 1e-4f) << c.what;
        EXPECT_NEAR(tool.currentParams.value.y, c.expected.y, 1e-4f) << c.what;
    }
}

// A rectangle drag over a decal spline's plane stamps the rectangle onto the plane, in plane
// coordinates, between the plane points under the press and the pointer.
class DecalStampTool : public VPToolSplineShape {
public:
    explicit DecalStampTool(SplineBase* spline) { delegate.spline = SmartReference<SplineBase>(spline); }
    SplineDelegate* getDelegate(Viewport*) const override { return &delegate; }
    PixelSample sampleViewport(Viewport*, const vec4&) override { return PixelSample(); }
    // The program's scene viewport always edits a decal spline on its plane; the test has
    // no viewport, so the tool says it shows the plane.
    bool useVPForSplinePlane(Viewport*) const override { return true; }
    // An orthographic camera five units above the plane, 100 points for two units.
    void look()
    {
        eventView.width = eventView.height = 200;
        eventView.projection = View::kOrthographic;
        eventView.orthoHeight = 2.0f;
        eventView.nearPlane = 0.1f;
        eventView.farPlane = 100.0f;
        eventView.transform = matrix();
        eventView.transform.translate(0.0f, 0.0f, 5.0f);
        eventPixelScale = 2.0f;
        eventViewValid = true;
    }
    // The pointer over a plane point, with the event's ray through it.
    vec4 over(float x, float y)
    {
        const vec4 shown = toPixelSpace(nullptr, vec4(x, y, 0, 1), true);
        float origin[3];
        eventView.unproject(origin, shown.x * eventPixelScale, shown.y * eventPixelScale);
        eventRayOrigin = vec4(origin[0], origin[1], origin[2], 1);
        eventRayDirection = vec4(0, 0, -1, 0);
        return vec4(shown.x, shown.y, 0, 0);
    }
    mutable TestSplineDelegate delegate;
};

TEST_F(VPToolSplineHitsTest, ARectangleDragOnADecalPlaneStampsOntoThePlane)
{
    Preferences::Global.vectorSnapEnabled = false;
    auto* projected = new ProjectedSpline;
    projected->plane.scaleFactor = 1.0f;
    projected->plane.uvScale = vec2(1.0f, 1.0f);
    projected->planeExtentMin = vec2(-1.0f, -1.0f);
    projected->planeExtentMax = vec2(1.0f, 1.0f);
    DecalStampTool tool(projected);
    tool.setActive(true);
    tool.look();
    ASSERT_TRUE(tool.VPMouseDown(nullptr, tool.over(-0.2f, -0.1f), 1, false));
    tool.VPMouseDrag(nullptr, tool.over(0.1f, 0.2f), 1);
    tool.VPMouseDrag(nullptr, tool.over(0.3f, 0.5f), 1);
    tool.VPMouseUp(nullptr);
    ASSERT_EQ(projected->getShapeCount(), 1);
    EXPECT_EQ(projected->getShape(0).name, "Rectangle 1");
    const SplineShape onPlane = projected->UIGetShape(0, SplineSpace::Stored);
    auto [lo, hi] = pointBounds(onPlane);
    EXPECT_NEAR(lo.x, -0.2f, 1e-3f);
    EXPECT_NEAR(hi.x, 0.3f, 1e-3f);
    EXPECT_NEAR(lo.y, -0.1f, 1e-3f);
    EXPECT_NEAR(hi.y, 0.5f, 1e-3f);
    tool.setActive(false);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A drawing tool's move previews the next point: the curve from the end it continues to
// the pointer (bent by that end's handle), with the point at the pointer; the whole closed
// shape without a point when the click would close it. Nothing shows without a point to
// continue (none is selected, or Meta starts a new shape), over one of the shape's own
// points, or once the pointer has left the viewport.
TEST_F(VPToolSplineHitsTest, TheNextPointIsPreviewedFromTheEndItContinues)
{
    using M = VPToolSpline::Overlay::Mark;
    struct Case {
        const char* what;
        int32_t selectedPoint, hoveredPoint;
        bool endHandle, meta, leave;
        vec4 pointer;
        // Expected band (none: false) ends in viewport points and a point it passes.
        bool band;
        vec2 from, to, via;
        bool mark;
    };
    const Case cases[] = {
        {"the band runs from the last point to the pointer", 2, -1, false, false, false, vec4(300, 100, 0, 0), true,
         vec2(200, 200), vec2(300, 100), vec2(250, 150), true},
        {"the end's handle bends it", 2, -1, true, false, false, vec4(300, 100, 0, 0), true, vec2(200, 200),
         vec2(300, 100), vec2(287.5f, 150), true},
        {"from the first point, the shape grows at its start", 0, -1, false, false, false, vec4(-100, -100, 0, 0), true,
         vec2(-100, -100), vec2(0, 0), vec2(-50, -50), true},
        {"closing previews the closed shape, no point", 2, 0, false, false, false, vec4(0, 0, 0, 0), true,
         vec2(0, 0), vec2(0, 0), vec2(200, 100), false},
        {"no point selected: nothing", -1, -1, false, false, false, vec4(300, 100, 0, 0), false, {}, {}, {}, false},
        {"over the shape's own point: nothing", 2, 1, false, false, false, vec4(200, 0, 0, 0), false, {}, {}, {},
         false},
        {"Meta starts a new shape: no end to continue, nothing", 2, -1, false, true, false, vec4(300, 100, 0, 0), false,
         {}, {}, {}, false},
        {"the pointer left the viewport: nothing", 2, -1, false, false, true, vec4(300, 100, 0, 0), false, {}, {}, {},
         false},
    };
    for (const Case& c : cases) {
        HitTool<VPToolSpline> tool;
        tool.eventViewValid = true;
        SplineBase& spline = *tool.delegate.spline;
        addShape(spline, "A", {at(0, 0), at(2, 0), at(2, 2, c.endHandle ? vec4(1, 0, 0, 0) : vec4(0, 0, 0, 0))}, false);
        tool.setMode(SplineToolAction::Create);
        if (c.selectedPoint >= 0)
            tool.delegate.selectPoint(0, c.selectedPoint, false, false);
        tool.metaHeld = c.meta;
        tool.VPMouseMove(nullptr, c.pointer);
        if (c.hoveredPoint >= 0)
            ASSERT_EQ(tool.hoveredPoint.point, c.hoveredPoint) << c.what;
        if (c.leave)
            tool.mouseLeaveViewport(nullptr);
        const VPToolSpline::Overlay overlay = tool.buildOverlay(nullptr);
        const VPToolSpline::Overlay::Line* band = nullptr;
        for (const VPToolSpline::Overlay::Line& line : overlay.lines)
            if (line.inner == vec4(1.0f, 1.0f, 1.0f, 0.75f))
                band = &line;
        ASSERT_EQ(band != nullptr, c.band) << c.what;
        if (band) {
            ASSERT_GE(band->points.size(), 2u) << c.what;
            EXPECT_NEAR(band->points.front().x, c.from.x, 1e-3f) << c.what;
            EXPECT_NEAR(band->points.front().y, c.from.y, 1e-3f) << c.what;
            EXPECT_NEAR(band->points.back().x, c.to.x, 1e-3f) << c.what;
            EXPECT_NEAR(band->points.back().y, c.to.y, 1e-3f) << c.what;
            float nearest = std::numeric_limits<float>::max();
            for (const vec2& p : band->points)
                nearest = std::min(nearest, std::hypot(p.x - c.via.x, p.y - c.via.y));
            EXPECT_LT(nearest, 1.0f) << c.what << ": the band passes its curve's point";
        }
        int32_t marks = 0;
        for (const VPToolSpline::Overlay::Sprite& m : overlay.marks)
            if (m.kind == M::AddPoint) {
                ++marks;
                EXPECT_NEAR(m.at.x, c.pointer.x, 1e-3f) << c.what << ": the point stands at the pointer";
                EXPECT_NEAR(m.at.y, c.pointer.y, 1e-3f) << c.what;
            }
        EXPECT_EQ(marks, c.mark ? 1 : 0) << c.what;
        EXPECT_TRUE(spline.getShape(0).size() == 3 && !spline.getShape(0).looped) << c.what << ": the spline is untouched";
    }
}

// A solid shape of two points is closed already; its third point makes the first filled
// triangle, so the pen previews all of it, the side between the first two points too, when
// those two are sharp corners (else only the sides the new point makes). The new point's
// mark stands at the pointer though the band runs back to the first point. An open tube
// previews its new segment only.
TEST_F(VPToolSplineHitsTest, ASolidShapesThirdPointPreviewsTheWholeTriangle)
{
    using M = VPToolSpline::Overlay::Mark;
    const struct {
        const char* what;
        SplineRenderMode mode;
        vec4 secondHandle;
        bool passesFirstSide;
    } cases[] = {
        {"solid: the whole triangle", SplineRenderMode::Solid, vec4(0, 0, 0, 0), true},
        {"solid, a smooth second point: the new sides", SplineRenderMode::Solid, vec4(0, 0.5f, 0, 0), false},
        {"tube: the new segment", SplineRenderMode::Tube, vec4(0, 0, 0, 0), false},
    };
    const vec4 pointer(100, 200, 0, 0);
    for (const auto& c : cases) {
        HitTool<VPToolSpline> tool;
        tool.eventViewValid = true;
        SplineBase& spline = *tool.delegate.spline;
        spline.setRenderMode(c.mode);
        addShape(spline, "A", {at(0, 0), at(2, 0, c.secondHandle)}, false);
        tool.setMode(SplineToolAction::Create);
        tool.delegate.selectPoint(0, 1, false, false);
        tool.VPMouseMove(nullptr, pointer);
        const VPToolSpline::Overlay overlay = tool.buildOverlay(nullptr);
        const VPToolSpline::Overlay::Line* band = nullptr;
        for (const VPToolSpline::Overlay::Line& line : overlay.lines)
            if (line.inner == SplineUIDetails::auditionInner)
                band = &line;
        ASSERT_NE(band, nullptr) << c.what;
        const auto passes = [&](const vec2& p) {
            float nearest = std::numeric_limits<float>::max();
            for (const vec2& q : band->points)
                nearest = std::min(nearest, std::hypot(q.x - p.x, q.y - p.y));
            return nearest < 1.0f;
        };
        EXPECT_EQ(passes(vec2(100, 0)), c.passesFirstSide) << c.what << ": the first side's middle";
        EXPECT_TRUE(passes(vec2(pointer.x, pointer.y))) << c.what;
        int32_t marks = 0;
        for (const VPToolSpline::Overlay::Sprite& m : overlay.marks)
            if (m.kind == M::AddPoint) {
                ++marks;
                EXPECT_NEAR(m.at.x, pointer.x, 1e-3f) << c.what << ": the point stands at the pointer";
                EXPECT_NEAR(m.at.y, pointer.y, 1e-3f) << c.what;
            }
        EXPECT_EQ(marks, 1) << c.what;
        EXPECT_EQ(spline.getShape(0).size(), 2) << c.what << ": the spline is untouched";
    }
}

// While a surface shape's corner radius is dragged its rounding circle shows where the
// mesh object stands: a grid laid into the view's plane (x, z to x, y) three units along x.
TEST_F(VPToolSplineHitsTest, ASurfaceCornersRoundingCircleShowsWhereItsObjectStands)
{
    HitTool<VPToolSpline> tool;
    auto* surface = new test::GeodesicSplineOnMesh(test::surfaceGrid(8, 8.0f));
    tool.delegate.spline = SmartReference<SplineBase>(surface);
    test::GeodesicTestObjects objects;
    matrix world;
    world.m[5] = world.m[10] = 0.0f;
    world.m[6] = world.m[9] = 1.0f;
    world.m[12] = 3.0f;
    objects.add(1, surface->tracer->getMesh(), world);
    SplineShape& shape = surface->addShape();
    shape.meshID = 1;
    shape.looped = true;
    for (const auto& [x, z] : {std::pair{1.1f, 1.1f}, {5.1f, 1.1f}, {5.1f, 5.1f}, {1.1f, 5.1f}}) {
        SplinePoint p;
        p.position = vec4(x, 0, z, 1);
        p.triangle = int32_t(test::surfaceGridTriangle(8, 8.0f, x, z));
        p.normal = vec4(0, 1, 0, 0);
        shape.points.push_back(p);
    }
    shape.points[1].radius = 1.0f;
    surface->updateSections();
    surface->subdivideSections();
    const std::vector<vec4> circle = surface->getRoundingCircle(SplineIndex{0, 1}, SplineSpace::Stored);
    ASSERT_EQ(circle.size(), 34u);
    EXPECT_NEAR(circle[33].x, 3.0f + 4.1f, 1.1f) << "the centre near the corner, where the object stands";

    tool.setActive(true);
    tool.setMode(SplineToolAction::Edit);
    tool.setAction(SplineToolAction::Edit);
    tool.pointEditing = true;
    tool.eventViewValid = true;
    tool.delegate.selectShape(0, false, false);
    tool.mouseHeld = true;
    tool.pressedPoint = SplineSubPoint{1, 0, 0, 0.0f, SplinePointElement::Radius};
    const VPToolSpline::Overlay held = tool.buildOverlay(nullptr);
    tool.mouseHeld = false;
    const VPToolSpline::Overlay::Line* drawn = nullptr;
    for (const VPToolSpline::Overlay::Line& line : held.lines)
        if (line.points.size() == 33 && line.shape == -1)
            drawn = &line;
    ASSERT_NE(drawn, nullptr) << "the arc is drawn";
    for (size_t i = 0; i < 33; ++i) {
        EXPECT_NEAR(drawn->points[i].x, circle[i].x * 100.0f, 1e-2f) << i;
        EXPECT_NEAR(drawn->points[i].y, circle[i].y * 100.0f, 1e-2f) << i;
    }
}

}  // namespace
}  // namespace qorv
