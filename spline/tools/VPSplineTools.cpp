/*
 * Sets up the spline tools and decides what a mouse press starts: editing, box selection,
 * stamping, drawing or a transform. Activation runs the base class first and then sets the tool's
 * mode, in most tools the action too. A press handler generally lets mouseDownBasics record what
 * lies under the pointer, reads the pressed and hovered members, and picks an action or calls a
 * base routine that creates geometry. Its result says whether the press was taken. The
 * registration at the end connects type codes with the functions that construct the tools.
 */
#include "spline/tools/VPSplineTools.h"

#include "scene/History.h"
#include "spline/SplineBase.h"
#include "spline/tools/SplineDelegate.h"

#include <cmath>

namespace qorv {

namespace {

// Handles are offsets from the point, not positions. Left at their zero defaults they give a sharp
// corner, as the rectangle and polygon stamps use.
SplinePoint splineToolStampPoint(float x, float y, vec4 first = vec4(0, 0, 0, 0), vec4 second = vec4(0, 0, 0, 0))
{
    SplinePoint p;
    p.position = vec4(x, y, 0.0f, 0.0f);
    p.inHandle = first;
    p.outHandle = second;
    return p;
}

// Gives the factory a plain function pointer per type. Tool needs a public default constructor,
// and the new object passes to the caller.
template <class Tool>
VPTool* makeSplineTool()
{
    return new Tool();
}

}  // namespace

// ---- Point ----

VPToolSplinePoint::VPToolSplinePoint() : VPToolSpline(kType, "Spline Point")
{
    pointEditing = true;
    dragMovesShapes = false;
    handlesOnlyWhenSelected = true;
}

void VPToolSplinePoint::setActive(bool active)
{
    VPToolSpline::setActive(active);
    // The action keeps what the base chose, so the first gesture on an empty spline
    // still creates.
    setMode(SplineToolAction::Edit);
}

bool VPToolSplinePoint::VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool)
{
    mouseDownBasics(viewport, position, button);
    SplineDelegate* delegate = getDelegate(viewport);
    if (button == 3 || !delegate)
        return false;
    // A t of 0 means the point itself was hit; with t at 0.3 the press lies on the curve and goes
    // on to the subdivision branch.
    if (pressedPoint.point >= 0 && pressedPoint.t == 0.0f) {
        setAction(SplineToolAction::Edit);
        // A point that is already selected is left alone, so pressing one of several selected
        // points keeps the whole selection for the drag.
        if (!delegate->pointIsSelected(hoveredPoint.shape, hoveredPoint.point))
            selectPoint(hoveredPoint, viewport);
    } else if (!(wantsToEditFragment() && doOrDrawSubdivision(viewport, false))) {
        if (hoveredShape >= 0) {
            if (!delegate->shapeIsSelected(hoveredShape))
                delegate->selectShape(hoveredShape, isShiftDown(), isShiftDown());
        } else {
            // Nothing was hit, so the press starts a selection box. It returns true here because
            // the hover test at the end would report the press as not taken.
            setAction(SplineToolAction::BoxSelect);
            mouseHeld = true;
            return true;
        }
    }
    return hoveredPoint.point >= 0 || hoveredShape >= 0;
}

bool VPToolSplinePoint::shouldSnapToGrid() const
{
    // The action test keeps a selection box off the grid, since that drag runs as BoxSelect rather
    // than Edit.
    return VPToolSpline::shouldSnapToGrid() && mouseHeld && action() == SplineToolAction::Edit &&
           pressedPoint.point >= 0;
}

// ---- Rectangle, ellipse, polygon ----

VPToolSplineShape::VPToolSplineShape(uint32_t typeCode, const char* name) : VPToolSpline(typeCode, name)
{
    pointEditing = false;
    discardEmptyCreatedShape = true;
    // The corners span -1 to 1 on both axes. The oval replaces them in its constructor, the
    // polygon on activation.
    stampShape.points = {splineToolStampPoint(-1, 1), splineToolStampPoint(-1, -1), splineToolStampPoint(1, -1),
                         splineToolStampPoint(1, 1)};
}

void VPToolSplineShape::setActive(bool active)
{
    VPToolSpline::setActive(active);
    // Set after the base call, which makes its own choice of action and would otherwise override
    // this one.
    setMode(SplineToolAction::StampShape);
    setAction(SplineToolAction::StampShape);
}

bool VPToolSplineShape::VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool)
{
    if (button != 1)
        return false;
    mouseDownBasics(viewport, position, button);
    return unpackShape(viewport, stampShape, true);
}

VPToolSplineOval::VPToolSplineOval() : VPToolSplineShape(kType, "Spline Oval")
{
    // The handle length at which a cubic Bezier closely follows a quarter of the unit circle. From
    // (0, 1) to (-1, 0) the control points are (-0.55228, 1) and (-1, 0.55228), and the curve's
    // middle falls at about (-0.7071, 0.7071), at distance 1 from the centre.
    constexpr float k = 0.55228f;
    stampShape.points = {splineToolStampPoint(0, 1, vec4(k, 0, 0, 0), vec4(-k, 0, 0, 0)),
                         splineToolStampPoint(-1, 0, vec4(0, k, 0, 0), vec4(0, -k, 0, 0)),
                         splineToolStampPoint(0, -1, vec4(-k, 0, 0, 0), vec4(k, 0, 0, 0)),
                         splineToolStampPoint(1, 0, vec4(0, -k, 0, 0), vec4(0, k, 0, 0))};
}

void VPToolSplinePoly::setActive(bool active)
{
    VPToolSplineShape::setActive(active);
    // Rebuilt on every activation, so the stamp reflects the current sides and star settings.
    buildShape();
}

void VPToolSplinePoly::buildShape()
{
    stampShape.points.clear();
    // Values below 4, zero and negatives included, become 3, so the divisions by n below are
    // always valid.
    const int32_t n = settings().polygonSides < 4 ? 3 : settings().polygonSides;
    // Turns the shape so that its first two points lie mirrored about the negative x axis, joined
    // by an upright edge. With n = 4 the offset is 135 degrees and the points fall at 135, 225,
    // 315 and 45 degrees, an upright square.
    const float offset = 3.14159f - 3.14159f / float(n);
    for (int32_t i = 0; i < n; ++i) {
        const float a = float(i) * 6.28318f / float(n) + offset;
        stampShape.points.push_back(splineToolStampPoint(std::cos(a), std::sin(a)));
        if (settings().polygonStar) {
            // The inner point sits half a step after its outer one at radius 0.3. Five sides give
            // ten alternating points, the first inner one at about (-0.3, 0).
            const float b = (float(i) + 0.5f) * 6.28318f / float(n) + offset;
            stampShape.points.push_back(splineToolStampPoint(0.3f * std::cos(b), 0.3f * std::sin(b)));
        }
    }
}

// ---- Line ----

VPToolSplineLine::VPToolSplineLine() : VPToolSpline(kType, "Spline Line")
{
    pointEditing = false;
    discardEmptyCreatedShape = true;
}

void VPToolSplineLine::setActive(bool active)
{
    VPToolSpline::setActive(active);
    setMode(SplineToolAction::DrawLine);
    setAction(SplineToolAction::DrawLine);
}

bool VPToolSplineLine::VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool)
{
    if (button != 1)
        return false;
    mouseDownBasics(viewport, position, button);
    if (!makeLine(viewport, true))
        return false;
    History::setUndoHint("Add Spline Line");
    return true;
}

// ---- Pen and curve ----

void VPToolSplinePen::setActive(bool active)
{
    VPToolSpline::setActive(active);
    settings().clickOnCurve = 0;
    setMode(SplineToolAction::Create);
    setAction(SplineToolAction::Create);
    SplineDelegate* delegate = getDelegate(nullptr);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline)
        return;
    // True with no selection, or when the first selected point is point 0 of an existing open
    // shape with at least two points. Point 0 of an open four-point shape qualifies, its point 3
    // does not. shapeExists comes first so that a stale index never reaches the other queries.
    const SplineIndex first = delegate->getFirstSelectedPoint();
    extendOpenShape = first.shape < 0 || (spline->shapeExists(first.shape) && first.point == 0 &&
                                          spline->getPointsInShape(first.shape) >= 2 &&
                                          !spline->shapeIsClosed(first.shape));
}

bool VPToolSplinePen::VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool doubleClick)
{
    if (button == 3 || isCtrlDown()) {
        mouseDownBasics(viewport, position, button);
        // Only a hit on a point itself is deleted; a press on the curve between points has a
        // non-zero t and is refused.
        if (pressedPoint.point < 0 || pressedPoint.t != 0.0f)
            return false;
        // The release deletes it.
        setAction(SplineToolAction::Delete);
        History::setUndoHint("Delete Spline Point");
        return true;
    }
    // Returns before the base press handler, so the second click of the pair adds no further
    // point.
    if (doubleClick) {
        // Ends the shape being drawn; it stays open.
        if (SplineDelegate* delegate = getDelegate(viewport)) {
            delegate->clearPointSelection();
            delegate->clearShapeSelection();
        }
        clearAuditions();
        return true;
    }
    setAction(whatDoesAClickDo(viewport) == ClickOwnPoint ? SplineToolAction::Edit : SplineToolAction::Create);
    const bool taken = VPToolSpline::VPMouseDown(viewport, position, button, false);
    // Looked up after the base handler, which may have added a point. A shape with a single point
    // does not qualify.
    if (SplineBase* spline = getSpline(viewport))
        if (pressedPoint.shape >= 0 && pressedPoint.point == 0 && spline->getPointsInShape(pressedPoint.shape) >= 2)
            pullFirstHandle = true;
    History::setUndoHint("Add Spline Point");
    return taken;
}

VPToolSplineCurve::VPToolSplineCurve() : VPToolSplinePen(kType, "Spline Curve") { autoSmoothNewPoints = true; }

// ---- Select ----

void VPToolSplineSelect::setActive(bool active)
{
    VPToolSpline::setActive(active);
    setAction(SplineToolAction::Edit);
    setMode(SplineToolAction::Edit);
}

bool VPToolSplineSelect::VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool)
{
    SplineDelegate* delegate = getDelegate(viewport);
    if (button != 1 || !delegate)
        return false;
    mouseDownBasics(viewport, position, button);
    // Pressing a shape that is already selected keeps the selection, so several shapes can be
    // dragged together.
    if (hoveredShape >= 0 && !delegate->shapeIsSelected(hoveredShape))
        delegate->selectShape(hoveredShape, isShiftDown(), isShiftDown());
    if (hoveredShape < 0) {
        setAction(SplineToolAction::BoxSelect);
        return true;
    }
    // The range test relies on BoxCorner0 to BoxCorner3 being consecutive in ShapeRegion. A handle
    // whose permission is off sets no action here.
    const int32_t region = int32_t(pressedRegion);
    if (settings().allowScale && region >= int32_t(ShapeRegion::BoxCorner0) &&
        region <= int32_t(ShapeRegion::BoxCorner3))
        setAction(SplineToolAction::Scale);
    else if (settings().allowRotate && pressedRegion == ShapeRegion::RotateRing)
        setAction(SplineToolAction::Rotate);
    return true;
}

bool VPToolSplineSelect::transformsAvailable() const
{
    const int32_t region = int32_t(hoveredRegion);
    // False only while an Edit drag is held with the pointer off the ring and corners. The range
    // needs RotateRing to come before the corners in ShapeRegion.
    return action() != SplineToolAction::Edit || !mouseHeld ||
           (region >= int32_t(ShapeRegion::RotateRing) && region <= int32_t(ShapeRegion::BoxCorner3));
}

// Each class must declare its own kType: a derived tool without one would inherit its parent's,
// and two makers would be registered under the same code.
void registerSplineToolTypes()
{
    VPTool::registerType(VPToolSpline::kType, &makeSplineTool<VPToolSpline>);
    VPTool::registerType(VPToolSplineSelect::kType, &makeSplineTool<VPToolSplineSelect>);
    VPTool::registerType(VPToolSplinePoint::kType, &makeSplineTool<VPToolSplinePoint>);
    VPTool::registerType(VPToolSplinePen::kType, &makeSplineTool<VPToolSplinePen>);
    VPTool::registerType(VPToolSplineBrush::kType, &makeSplineTool<VPToolSplineBrush>);
    VPTool::registerType(VPToolSplineCurve::kType, &makeSplineTool<VPToolSplineCurve>);
    VPTool::registerType(VPToolSplineLine::kType, &makeSplineTool<VPToolSplineLine>);
    VPTool::registerType(VPToolSplineShape::kType, &makeSplineTool<VPToolSplineShape>);
    VPTool::registerType(VPToolSplineOval::kType, &makeSplineTool<VPToolSplineOval>);
    VPTool::registerType(VPToolSplinePoly::kType, &makeSplineTool<VPToolSplinePoly>);
    VPTool::registerType(VPToolSplineTile::kType, &makeSplineTool<VPToolSplineTile>);
}

}  // namespace qorv
