#include "spline/tools/VPSplineTools.h"

#include "paint/surface/SurfaceTestShapes.h"
#include "gui/ContextMenu.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "spline/GeodesicSpline.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/tools/SplineCanvasMapping.h"
#include "spline/tools/SplineCanvasTestSupport.h"
#include "texproject/LayerPainterSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Where the gestures run: a plain spline's texture (positions are UVs) or a decal
// spline's plane on a canvas that shows it (positions are plane coordinates).
enum class Space { Plain, Plane };

class VPToolSplineCanvasGestures : public test::SplineCanvasFixture {
protected:
    // The spline of the space on the tool's delegate, the canvas showing it.
    void use(Space space, TestSplineDelegate& delegate)
    {
        canvas->getSurface()->setSplinePlaneView(space == Space::Plane);
        if (space == Space::Plane) {
            auto* projected = new ProjectedSpline;
            projected->planeExtentMin = vec2(-2.0f, -1.0f);
            projected->planeExtentMax = vec2(2.0f, 1.0f);
            delegate.spline = SmartReference<SplineBase>(projected);
        } else {
            delegate.spline = SmartReference<SplineBase>(new SplineBase);
        }
    }
    // A gesture of the left button from one spline position to another (through the
    // canvas's mapping of the tool's spline), with a drag half way.
    template <class Tool>
    bool drag(Tool& tool, const vec2& from, const vec2& to, uint32_t modifiers = 0)
    {
        const auto event = [&](const vec2& p) {
            const vec4 uv = tool.getCanvasConversionMatrix(canvas.get()) * vec4(p.x, p.y, 0.0f, 1.0f);
            CanvasInputParams e = at(uv.x, uv.y);
            e.firstKeyState.modifiers = modifiers;
            return e;
        };
        tool.canvasMouseMove(event(from));
        if (!tool.canvasMouseDown(event(from)))
            return false;
        tool.canvasMouseDrag(event((from + to) * 0.5f));
        tool.canvasMouseDrag(event(to));
        tool.canvasMouseUp(event(to));
        return true;
    }
    // The editing tool on the space's spline holding two lines along v 0.2 and 0.6 (their
    // indices); its settings are the caller's to keep.
    std::pair<int32_t, int32_t> editTwoLines(Space space, test::CanvasTool<VPToolSpline>& tool)
    {
        use(space, tool.delegate);
        tool.setMode(SplineToolAction::Edit);
        tool.setAction(SplineToolAction::Edit);
        return {addLine(*tool.delegate.spline, 0.2f), addLine(*tool.delegate.spline, 0.6f)};
    }
    // Where a spline position shows on the canvas (its points).
    template <class Tool>
    vec2 shownAt(Tool& tool, const vec2& p)
    {
        const vec4 uv = tool.getCanvasConversionMatrix(canvas.get()) * vec4(p.x, p.y, 0.0f, 1.0f);
        const vec4 local = canvas->uvToLocal(uv.x, uv.y);
        return vec2(local.x, local.y);
    }
    void TearDown() override
    {
        canvas->getSurface()->setSplinePlaneView(false);
        test::SplineCanvasFixture::TearDown();
    }
};

std::pair<vec4, vec4> storedBounds(const SplineBase& spline, int32_t shape)
{
    return spline.getShapeBounds(shape, SplineSpace::Stored, false, vec4(1, 0, 0, 0), vec4(0, 1, 0, 0));
}

// A right click on a canvas opens the delegate's menu for what the canvas shows under the
// pointer: a selected shape's point (the point's items; it becomes the selection), a
// position along an outline (that shape's items; it is selected), nothing elsewhere.
TEST_F(VPToolSplineCanvasGestures, ARightClickOpensTheMenuOfTheShapeOrPointUnderThePointer)
{
    for (Space space : {Space::Plain, Space::Plane}) {
        SCOPED_TRACE(int(space));
        test::CanvasTool<VPToolSpline> tool;
        const KeptSettings kept{tool};
        const auto [first, second] = editTwoLines(space, tool);
        tool.delegate.spline->shapes[size_t(second)].name = "Leaf";
        tool.delegate.selectShape(first, false, false);
        const auto captions = [&](const vec2& p) {
            const vec2 shown = shownAt(tool, p);
            std::vector<std::string> out;
            SmartReference<ContextMenu> menu(tool.createContextMenu(shown.x, shown.y, canvas.get()));
            for (unsigned i = 0; menu && i < menu->getItemCount(); ++i)
                out.push_back(menu->getItem(int(i))->caption);
            return out;
        };
        const auto has = [](const std::vector<std::string>& items, const char* caption) {
            return std::find(items.begin(), items.end(), caption) != items.end();
        };
        const std::vector<std::string> onPoint = captions(vec2(0.8f, 0.2f));
        EXPECT_TRUE(has(onPoint, "Delete Point")) << "the point's menu";
        EXPECT_TRUE(has(onPoint, "Smooth Point"));
        EXPECT_EQ(tool.delegate.getSelectedPoints(), (std::set<SplineIndex>{{first, 1}}));
        const std::vector<std::string> onOutline = captions(vec2(0.5f, 0.6f));
        EXPECT_TRUE(has(onOutline, "Delete Leaf")) << "the shape's menu";
        EXPECT_FALSE(has(onOutline, "Smooth Point"));
        EXPECT_TRUE(tool.delegate.shapeIsSelected(second));
        EXPECT_TRUE(captions(vec2(0.5f, 0.4f)).empty()) << "nothing under the pointer";
    }
}

// The rectangle, ellipse and polygon tools stamp their shape over the drag's box on a
// canvas, in the spline's own coordinates, each named after its tool; a press that does not
// move leaves nothing.
TEST_F(VPToolSplineCanvasGestures, TheShapeToolsStampOverTheDragsBox)
{
    struct Case {
        const char* name;
        std::function<VPToolSpline*()> make;
        const char* shapeName;
    };
    const Case cases[] = {
        {"rectangle", [] { return new test::CanvasTool<VPToolSplineShape>(); }, "Rectangle 1"},
        {"ellipse", [] { return new test::CanvasTool<VPToolSplineOval>(); }, "Ellipse 1"},
        {"polygon", [] { return new test::CanvasTool<VPToolSplinePoly>(); }, "Polygon 1"},
    };
    for (const Case& c : cases)
        for (Space space : {Space::Plain, Space::Plane}) {
            SCOPED_TRACE(::testing::Message() << c.name << " " << int(space));
            std::unique_ptr<VPToolSpline> tool(c.make());
            auto& delegate = *static_cast<TestSplineDelegate*>(tool->getDelegate(nullptr));
            use(space, delegate);
            tool->setActive(true);
            const KeptSettings kept{*tool};
            SplineBase& spline = *delegate.spline;
            const vec2 from(0.2f, 0.2f), to(0.6f, 0.5f);
            ASSERT_TRUE(drag(*tool, from, to));
            ASSERT_EQ(spline.getShapeCount(), 1);
            EXPECT_EQ(spline.getShape(0).name, c.shapeName);
            const auto [lo, hi] = storedBounds(spline, 0);
            EXPECT_NEAR(lo.x, 0.2f, 2e-3f);
            EXPECT_NEAR(lo.y, 0.2f, 2e-3f);
            EXPECT_NEAR(hi.x, 0.6f, 2e-3f);
            EXPECT_NEAR(hi.y, 0.5f, 2e-3f);
            EXPECT_TRUE(delegate.shapeIsSelected(0)) << "the stamped shape is selected";
            EXPECT_FALSE(tool->mouseHeld);

            ASSERT_TRUE(drag(*tool, vec2(0.7f, 0.7f), vec2(0.7f, 0.7f)));
            EXPECT_EQ(spline.getShapeCount(), 1) << "a press without a drag stamps nothing";
            tool->setActive(false);
        }
}

// The line tool draws a two-point line from the press to the release on a canvas; with
// Shift it is constrained, so the nearly level drag gives a level line.
TEST_F(VPToolSplineCanvasGestures, TheLineToolDrawsFromThePressToTheRelease)
{
    for (Space space : {Space::Plain, Space::Plane}) {
        SCOPED_TRACE(int(space));
        test::CanvasTool<VPToolSplineLine> tool;
        use(space, tool.delegate);
        tool.setActive(true);
        const KeptSettings kept{tool};
        SplineBase& spline = *tool.delegate.spline;
        History::getAndClearHint();
        ASSERT_TRUE(drag(tool, vec2(0.2f, 0.3f), vec2(0.7f, 0.6f)));
        EXPECT_EQ(History::getAndClearHint(), "Add Spline Line");
        ASSERT_EQ(spline.getShapeCount(), 1);
        const SplineShape& line = spline.getShape(0);
        ASSERT_EQ(line.size(), 2);
        EXPECT_NEAR(line.points[0].position.x, 0.2f, 1e-4f);
        EXPECT_NEAR(line.points[0].position.y, 0.3f, 1e-4f);
        EXPECT_NEAR(line.points[1].position.x, 0.7f, 1e-4f);
        EXPECT_NEAR(line.points[1].position.y, 0.6f, 1e-4f);
        EXPECT_EQ(line.name, "Line 1");

        ASSERT_TRUE(drag(tool, vec2(0.2f, 0.8f), vec2(0.7f, 0.82f), 1u));
        ASSERT_EQ(spline.getShapeCount(), 2);
        const SplineShape& level = spline.getShape(1);
        ASSERT_EQ(level.size(), 2);
        EXPECT_NEAR(level.points[1].position.y, level.points[0].position.y, 1e-4f) << "Shift levels the line";
        tool.setActive(false);
    }
}

// A drag from a shape's outline moves the whole shape by the pointer's travel (the press
// selects it); a drag from one selected point of two moves both ("Move Spline Points").
TEST_F(VPToolSplineCanvasGestures, ADragMovesTheShapeOrTheSelectedPointsUnderThePress)
{
    for (Space space : {Space::Plain, Space::Plane}) {
        SCOPED_TRACE(int(space));
        test::CanvasTool<VPToolSpline> tool;
        const KeptSettings kept{tool};
        const auto [shape, other] = editTwoLines(space, tool);
        SplineBase& spline = *tool.delegate.spline;
        History::getAndClearHint();
        ASSERT_TRUE(drag(tool, vec2(0.5f, 0.2f), vec2(0.6f, 0.4f)));
        EXPECT_TRUE(tool.delegate.shapeIsSelected(shape));
        EXPECT_EQ(History::getAndClearHint(), "Move Spline Points");
        const struct {
            int32_t shape, point;
            vec2 expected;
        } rows[] = {{shape, 0, vec2(0.3f, 0.4f)}, {shape, 1, vec2(0.9f, 0.4f)}, {other, 0, vec2(0.2f, 0.6f)}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.shape * 10 + row.point);
            const vec4& p = spline.getShape(row.shape).points[size_t(row.point)].position;
            EXPECT_NEAR(p.x, row.expected.x, 1e-4f);
            EXPECT_NEAR(p.y, row.expected.y, 1e-4f);
        }

        tool.delegate.selectPoint(shape, 0, false, false);
        tool.delegate.selectPoint(shape, 1, true, true);
        ASSERT_TRUE(drag(tool, vec2(0.9f, 0.4f), vec2(0.8f, 0.5f)));
        EXPECT_EQ(tool.delegate.getSelectedPoints().size(), 2u);
        EXPECT_NEAR(spline.getShape(shape).points[0].position.x, 0.2f, 1e-4f);
        EXPECT_NEAR(spline.getShape(shape).points[0].position.y, 0.5f, 1e-4f);
        EXPECT_NEAR(spline.getShape(shape).points[1].position.x, 0.8f, 1e-4f);
        EXPECT_NEAR(spline.getShape(other).points[1].position.x, 0.8f, 1e-4f) << "the other shape stays";
    }
}

// The select tool on a canvas: a drag of a box corner of the selected shape scales it about
// the opposite corner so the corner follows the pointer; a drag along the ring around the
// box turns it about its centre, a quarter turn for a quarter of the ring, the way the
// pointer went.
TEST_F(VPToolSplineCanvasGestures, TheSelectToolScalesAndTurnsTheShapeByItsWidgetsOnlyWhereTheCanvasShowsThePlane)
{
    for (Space space : {Space::Plain, Space::Plane}) {
        SCOPED_TRACE(int(space));
        // A plain spline's texture is no plane to scale or turn a shape in: no widget there.
        const bool widgets = space == Space::Plane;
        test::CanvasTool<VPToolSplineSelect> tool;
        use(space, tool.delegate);
        SplineBase& spline = *tool.delegate.spline;
        SplineShape& s = spline.addShape();
        s.looped = true;
        for (const vec2& q : {vec2(0.2f, 0.2f), vec2(0.6f, 0.2f), vec2(0.6f, 0.5f), vec2(0.2f, 0.5f)}) {
            SplinePoint p;
            p.position = vec4(q.x, q.y, 0.0f, 1.0f);
            s.points.push_back(p);
        }
        tool.setActive(true);
        const KeptSettings kept{tool};
        tool.delegate.selectShape(0, false, false);
        const auto eventAt = [&](const vec2& p) {
            vec2 uv;
            EXPECT_TRUE(splineCanvasLocalToUV(canvas.get(), p.x, p.y, uv));
            return at(uv.x, uv.y);
        };
        // Where the ring of the box from lo to hi is hit: right of its centre.
        const auto ringStart = [&](const vec2& lo, const vec2& hi) {
            const vec2 centre = shownAt(tool, (lo + hi) * 0.5f), corner = shownAt(tool, hi);
            return vec2(centre.x + std::hypot(corner.x - centre.x, corner.y - centre.y) + 12.0f, centre.y);
        };

        if (!widgets) {
            tool.canvasMouseMove(eventAt(ringStart(vec2(0.2f, 0.2f), vec2(0.6f, 0.5f))));
            EXPECT_NE(tool.hoveredRegion, VPToolSpline::ShapeRegion::RotateRing);
            tool.canvasMouseMove(eventAt(shownAt(tool, vec2(0.6f, 0.5f))));
            EXPECT_NE(tool.hoveredRegion, VPToolSpline::ShapeRegion::BoxCorner0);
            History::getAndClearHint();
            drag(tool, vec2(0.6f, 0.5f), vec2(0.8f, 0.7f));
            EXPECT_NE(History::getAndClearHint(), "Scale Spline Shape");
            const auto [lo, hi] = storedBounds(spline, 0);
            EXPECT_NEAR(hi.x - lo.x, 0.4f, 1e-3f) << "not scaled";
            EXPECT_NEAR(hi.y - lo.y, 0.3f, 1e-3f) << "not scaled";
            tool.setActive(false);
            continue;
        }

        // The box's corner 0 is its largest corner, (0.6, 0.5).
        History::getAndClearHint();
        ASSERT_TRUE(drag(tool, vec2(0.6f, 0.5f), vec2(0.8f, 0.7f)));
        EXPECT_EQ(History::getAndClearHint(), "Scale Spline Shape");
        auto [lo, hi] = storedBounds(spline, 0);
        EXPECT_NEAR(lo.x, 0.2f, 1e-3f);
        EXPECT_NEAR(lo.y, 0.2f, 1e-3f);
        EXPECT_NEAR(hi.x, 0.8f, 1e-3f);
        EXPECT_NEAR(hi.y, 0.7f, 1e-3f);

        // The ring: right of the box's centre in the canvas's points, then above it.
        const vec2 centre = shownAt(tool, vec2(0.5f, 0.45f));
        const vec2 start = ringStart(vec2(0.2f, 0.2f), vec2(0.8f, 0.7f));
        const float radius = start.x - centre.x;
        tool.canvasMouseMove(eventAt(start));
        EXPECT_EQ(tool.hoveredRegion, VPToolSpline::ShapeRegion::RotateRing);
        ASSERT_TRUE(tool.canvasMouseDown(eventAt(start)));
        for (int k = 1; k <= 9; ++k) {
            const float a = 1.5707963f * float(k) / 9.0f;
            tool.canvasMouseDrag(eventAt(vec2(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a))));
        }
        tool.canvasMouseUp(eventAt(vec2(centre.x, centre.y + radius)));
        EXPECT_EQ(History::getAndClearHint(), "Rotate Spline Shape");
        // Corner (0.8, 0.2), right of and below the centre, turns to its right and above it
        // on the canvas; the centre stays.
        const vec2 turned = shownAt(tool, vec2(spline.getShape(0).points[1].position.x, spline.getShape(0).points[1].position.y));
        const vec2 before = shownAt(tool, vec2(0.8f, 0.2f));
        EXPECT_NEAR(turned.x - centre.x, -(before.y - centre.y), 0.5f);
        EXPECT_NEAR(turned.y - centre.y, before.x - centre.x, 0.5f);
        tool.setActive(false);
    }
}

// A press beside every shape starts a box selection on a canvas: the release selects the
// points the rectangle holds, in place of those selected before (of the selected shapes
// while shapes are selected); an empty rectangle lets go of the shapes.
TEST_F(VPToolSplineCanvasGestures, ABoxSelectionTakesThePointsItHolds)
{
    for (Space space : {Space::Plain, Space::Plane}) {
        SCOPED_TRACE(int(space));
        test::CanvasTool<VPToolSpline> tool;
        const KeptSettings kept{tool};
        const auto [low, high] = editTwoLines(space, tool);
        ASSERT_TRUE(drag(tool, vec2(0.1f, 0.1f), vec2(0.5f, 0.7f)));
        EXPECT_EQ(tool.delegate.getSelectedPoints(), (std::set<SplineIndex>{{low, 0}, {high, 0}}));

        ASSERT_TRUE(drag(tool, vec2(0.9f, 0.3f), vec2(0.7f, 0.1f)));
        EXPECT_EQ(tool.delegate.getSelectedPoints(), (std::set<SplineIndex>{{low, 1}})) << "dragged the other way";

        tool.delegate.selectShape(high, false, false);
        ASSERT_TRUE(drag(tool, vec2(0.1f, 0.1f), vec2(0.95f, 0.95f)));
        EXPECT_EQ(tool.delegate.getSelectedPoints(), (std::set<SplineIndex>{{high, 0}, {high, 1}}))
            << "only the selected shape's points";

        ASSERT_TRUE(drag(tool, vec2(0.4f, 0.9f), vec2(0.45f, 0.95f)));
        EXPECT_TRUE(tool.delegate.getSelectedPoints().empty());
        EXPECT_TRUE(tool.delegate.getSelectedShapes(false).empty()) << "an empty rectangle lets go of the shapes";
    }
}

// The canvas shows the tool's own figures where its events measure: while a box selection
// is held its rectangle from the press to the pointer, and, where it shows the plane, the
// select tool's box of the selected shape with a corner widget at each of the shape's
// corners (a plain spline's texture shows neither).
TEST_F(VPToolSplineCanvasGestures, TheCanvasShowsTheBoxSelectionAndThePlanesSelectedShapesBox)
{
    const auto near = [](const vec2& a, const vec2& b) { return std::hypot(a.x - b.x, a.y - b.y) < 0.5f; };
    // The closed four-point lines of the figures with corners at a and b.
    const auto boxes = [&](const VPToolSpline::Overlay& figures, const vec2& a, const vec2& b) {
        int32_t found = 0;
        for (const VPToolSpline::Overlay::Line& line : figures.lines) {
            if (!line.loop || line.points.size() != 4)
                continue;
            bool hasA = false, hasB = false;
            for (const vec2& p : line.points) {
                hasA = hasA || near(p, a);
                hasB = hasB || near(p, b);
            }
            found += hasA && hasB;
        }
        return found;
    };
    {
        test::CanvasTool<VPToolSpline> tool;
        const KeptSettings kept{tool};
        editTwoLines(Space::Plain, tool);
        tool.canvasMouseMove(at(0.1f, 0.1f));
        ASSERT_TRUE(tool.canvasMouseDown(at(0.1f, 0.1f)));
        tool.canvasMouseDrag(at(0.5f, 0.7f));
        VPToolSpline::Overlay figures;
        tool.addToolOverlay(canvas.get(), true, figures);
        EXPECT_EQ(boxes(figures, shownAt(tool, vec2(0.1f, 0.1f)), shownAt(tool, vec2(0.5f, 0.7f))), 1);
        tool.canvasMouseUp(at(0.5f, 0.7f));
        VPToolSpline::Overlay after;
        tool.addToolOverlay(canvas.get(), true, after);
        EXPECT_EQ(boxes(after, shownAt(tool, vec2(0.1f, 0.1f)), shownAt(tool, vec2(0.5f, 0.7f))), 0)
            << "gone with the release";
    }
    for (Space space : {Space::Plain, Space::Plane}) {
        SCOPED_TRACE(int(space));
        test::CanvasTool<VPToolSplineSelect> tool;
        use(space, tool.delegate);
        addLine(*tool.delegate.spline, 0.2f);
        tool.delegate.spline->shapes[0].points[1].position.y = 0.5f;
        tool.setActive(true);
        const KeptSettings kept{tool};
        tool.delegate.selectShape(0, false, false);
        tool.canvasMouseMove(at(0.9f, 0.9f));
        VPToolSpline::Overlay figures;
        tool.addToolOverlay(canvas.get(), true, figures);
        const vec2 lo = shownAt(tool, vec2(0.2f, 0.2f)), hi = shownAt(tool, vec2(0.8f, 0.5f));
        const bool widgets = space == Space::Plane;
        EXPECT_EQ(boxes(figures, lo, hi), widgets ? 1 : 0);
        int32_t corners = 0, widgetMarks = 0;
        for (const VPToolSpline::Overlay::Sprite& m : figures.marks) {
            widgetMarks += m.kind == VPToolSpline::Overlay::Mark::BoxCorner ||
                           m.kind == VPToolSpline::Overlay::Mark::Centroid ||
                           m.kind == VPToolSpline::Overlay::Mark::CornerRound;
            if (m.kind == VPToolSpline::Overlay::Mark::BoxCorner)
                corners += near(m.at, lo) || near(m.at, hi) || near(m.at, vec2(lo.x, hi.y)) || near(m.at, vec2(hi.x, lo.y));
        }
        EXPECT_EQ(corners, widgets ? 4 : 0);
        if (!widgets)
            EXPECT_EQ(widgetMarks, 0);
        tool.setActive(false);
    }
}

// A double click of the pen tool on a canvas ends the shape being drawn: it stays open and
// the next click starts another.
TEST_F(VPToolSplineCanvasGestures, ThePensDoubleClickOnACanvasEndsTheShape)
{
    test::CanvasTool<VPToolSplinePen> tool;
    tool.setActive(true);
    const KeptSettings kept{tool};
    SplineBase& spline = *tool.delegate.spline;
    const auto click = [&](float u, float v) {
        tool.canvasMouseMove(at(u, v));
        EXPECT_TRUE(tool.canvasMouseDown(at(u, v)));
        tool.canvasMouseUp(at(u, v));
    };
    click(0.2f, 0.2f);
    click(0.5f, 0.3f);
    ASSERT_EQ(spline.getShapeCount(), 1);
    ASSERT_EQ(spline.getShape(0).size(), 2);
    click(0.5f, 0.3f);
    EXPECT_TRUE(tool.delegate.getSelectedPoints().empty()) << "the double click ends the shape";
    EXPECT_EQ(spline.getShape(0).size(), 2);
    EXPECT_FALSE(spline.shapeIsLooped(0));
    click(0.7f, 0.7f);
    ASSERT_EQ(spline.getShapeCount(), 2) << "the next click starts another shape";
    tool.setActive(false);
}

// On a canvas that shows the plane the pointer snaps to the plane's grid; a plain spline's
// texture has no grid to snap to.
TEST_F(VPToolSplineCanvasGestures, OnlyACanvasShowingThePlaneSnapsToItsGrid)
{
    Preferences::Global.vectorSnapEnabled = true;
    Preferences::Global.vectorSnapGrid = true;
    for (Space space : {Space::Plain, Space::Plane}) {
        SCOPED_TRACE(int(space));
        test::CanvasTool<VPToolSpline> tool;
        use(space, tool.delegate);
        const KeptSettings kept{tool};
        tool.setMode(SplineToolAction::Create);
        tool.setAction(SplineToolAction::Create);
        const vec4 uv = tool.getCanvasConversionMatrix(canvas.get()) * vec4(0.61f, 0.27f, 0.0f, 1.0f);
        ASSERT_TRUE(tool.canvasMouseDown(at(uv.x, uv.y)));
        tool.canvasMouseUp(at(uv.x, uv.y));
        SplineBase& spline = *tool.delegate.spline;
        ASSERT_EQ(spline.getShapeCount(), 1);
        const vec4& p = spline.getShape(0).points[0].position;
        if (space == Space::Plane) {
            // The decal plane's grid: its longer side over its divisions and subdivisions.
            const auto* projected = static_cast<const ProjectedSpline*>(&spline);
            const float step = 4.0f / float(std::max(1, projected->gridDivisions) * std::max(1, projected->gridSubdivisions));
            EXPECT_NEAR(std::remainder(p.x + 2.0f, step), 0.0f, 1e-4f) << p.x;
            EXPECT_NEAR(std::remainder(p.y + 1.0f, step), 0.0f, 1e-4f) << p.y;
        } else {
            EXPECT_NEAR(p.x, 0.61f, 1e-5f);
            EXPECT_NEAR(p.y, 0.27f, 1e-5f);
        }
    }
}

}  // namespace
}  // namespace qorv
