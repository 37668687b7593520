// What a held left button does to what it pressed: drag a point or a handle, move the
// selected points or shapes, turn or scale a shape by its box widgets; what hovering does;
// and what the release finishes. Every drag step re-applies the whole change from the press
// (the spline restores its backup first), so the release only drops the backup.

#include "spline/tools/VPToolSpline.h"

#include "app/Preferences.h"
#include "scene/History.h"
#include "spline/SplineBase.h"
#include "spline/tools/SplineDelegate.h"
#include "viewport/Viewport.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qorv {

namespace {

float moveLength3(const vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Moves the points by the whole drag from the press. Surface and plane splines start each
// step from the press's copy themselves (a step they refuse keeps the last one); a UV
// spline's move adds the delta to the points as they are, so its shapes go back first.
void movePointsFromThePress(SplineBase& spline, const std::set<SplineIndex>& points, const SplinePointParams& from,
                            const SplinePointParams& to)
{
    if (spline.getSplineType() == SplineType::Plain) {
        spline.UIBeginMovePoints();
        spline.restoreBackupPoints();
    }
    spline.UIMovePoints(points, from, to);
}

// Lists every point of one shape, so a whole-shape drag can use the same call as a move of
// selected points. A shape without points gives an empty set.
std::set<SplineIndex> shapePoints(const SplineBase& spline, int32_t shape)
{
    std::set<SplineIndex> points;
    for (int32_t i = 0; i < spline.getPointsInShape(shape); ++i)
        points.insert(SplineIndex{shape, i});
    return points;
}

}  // namespace

// Returns true when the drag belongs here, even if this step moves nothing, and false when the
// action does not fit, there is no spline or the settings forbid the move. Cases are tried from
// narrow to wide: a corner radius, one point or handle, the selected points, then the selected
// shapes.
bool VPToolSpline::moveSelection(Viewport* viewport)
{
    const SplineToolAction a = action();
    // Molding needs a press between two points. At t = 0 the press is on a point and there is no
    // stretch of curve to bend.
    const bool applies = a == SplineToolAction::Edit || a == SplineToolAction::Handles ||
                         (a == SplineToolAction::Mold && pressedPoint.point >= 0 && pressedPoint.t != 0.0f);
    if (!applies || (pressedPoint.point < 0 && !dragMovesShapes))
        return false;
    vec4 p = snappedPointer;
    // A press that changed the selection moves nothing until the pointer has left it.
    if (clickChangedSelection) {
        // With a pointer offset of (2, 2) the length is about 2.8 and the drag still waits; at (3,
        // 0) it begins. The flag is then cleared, so coming back near the press later in the same
        // drag does not freeze the move.
        if (moveLength3(pressPointer - p) < 3.0f)
            return true;
        clickChangedSelection = false;
    }
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline)
        return false;
    if (pressedPoint.point < 0 && pressedShape < 0)
        return true;

    // Outside point editing the set is left empty, and the whole-shape move near the end relies on
    // that emptiness.
    const std::set<SplineIndex> selected = pointEditing ? delegate->getSelectedPoints() : std::set<SplineIndex>();
    // A radius widget is not a Point element either, so it also counts as a handle pull here. That
    // is why radius drags have to be dealt with before the single-point branch.
    const bool handlePull = a == SplineToolAction::Handles || pressedPoint.element != SplinePointElement::Point;
    const bool radiusDrag =
        pressedPoint.element == SplinePointElement::Radius || pressedRegion == ShapeRegion::CornerRound;
    // Decides between moving what was pressed and moving the whole selection. With three points
    // selected, a press on a point moves all three, but a press on a handle pulls that handle
    // alone.
    const bool single = pressedPoint.point >= 0 && (a == SplineToolAction::Mold || handlePull || selected.size() == 1 ||
                                                    pressedRegion == ShapeRegion::CornerRound);
    // A surface spline's points on a canvas go to the surface points of their texture
    // coordinates, each on its own piece of mesh.
    if (eventCanvas && spline->getSplineType() == SplineType::Geodesic && pressedPoint.point >= 0 && !radiusDrag &&
        a != SplineToolAction::Mold)
        return moveSurfacePointsOnCanvas(viewport, *spline, single, handlePull);
    // True for a projected spline in a scene viewport when the press missed its plane. In that
    // case even a handle needs a mesh under the pointer.
    const bool projectedOffPlane = viewport && !viewport->isCanvas() &&
                                   spline->getSplineType() == SplineType::Projected && !pressedOnPlane;
    // Off every mesh a point has nowhere to go; a handle may still be pulled.
    if (!currentParams.submesh && !pressedOnPlane && !(handlePull && !projectedOffPlane))
        return true;

    if (radiusDrag) {
        if (pointEditing && pressedPoint.element == SplinePointElement::Radius) {
            // One corner's widget: that corner alone.
            const SplineIndex corner{pressedPoint.shape, pressedPoint.point};
            // The index dates from the press, so it is checked against the spline as it is now
            // before use.
            if (spline->shapeExists(corner.shape) && corner.point >= 0 &&
                corner.point < spline->getPointsInShape(corner.shape)) {
                History::setUndoHint("Set Point Radius");
                spline->UISetPointRadius(corner, getCornerRadiusFromDragPos(viewport, corner));
            }
        } else if (!pointEditing && pressedRegion == ShapeRegion::CornerRound && spline->shapeExists(pressedShape)) {
            History::setUndoHint("Set Point Radius");
            // One radius is worked out for the shape, then each corner takes as much of it as its
            // own limit allows. With r = 12 and limits 10 and 20, the corners get 10 and 12.
            const float r = std::max(0.0f, getShapeRoundingRadiusFromDragPos(viewport));
            const bool limited = settings().limitCornerRadii;
            for (int32_t i = 0; i < spline->getPointsInShape(pressedShape); ++i) {
                // The limits are matched to points by position. A point past the end of the list,
                // or limits switched off, falls back to the general maximum.
                const float cap =
                    limited && size_t(i) < cornerRadiusLimits.size() ? cornerRadiusLimits[size_t(i)] : maxCornerRadius;
                spline->UISetPointRadius(SplineIndex{pressedShape, i}, std::min(r, cap));
            }
        }
        return true;
    }
    // A copy, because only the single-point calls below want the stored space; molding and group
    // moves go on using currentParams unchanged.
    SplinePointParams params = currentParams;
    if (pressedOnPlane)
        params.space = SplineSpace::Stored;
    if (single) {
        p = p + grabOffset;
        if (a == SplineToolAction::Mold) {
            History::setUndoHint("Mold Spline");
            if (spline->UIMoldSpline(currentParams))
                snappedPointer = p;
        } else if (handlePull) {
            History::setUndoHint("Add Spline Handle");
            spline->UISetPoint(params);
        } else if (pressedPoint.t == 0.0f && pressedPoint.kind == 0) {
            // Only a press on the point itself moves it; a press on a curve between points
            // names the segment's first point, which must not jump to the pointer.
            History::setUndoHint("Move Spline Point");
            spline->UISetPoint(params);
        }
        return true;
    }
    // Radius, mold, handle and single-point drags have returned by now, so this setting governs
    // group moves only.
    if (!settings().allowMove)
        return false;
    if (pressedPoint.point >= 0) {
        movePointsFromThePress(*spline, selected, pressParams, currentParams);
        return true;
    }
    // A whole-shape move needs a pressed shape, no selected points and at least one selected
    // shape. Otherwise the drag is consumed without effect.
    if (pressedShape < 0 || !selected.empty() || delegate->getSelectedShapes(false).empty())
        return true;
    std::set<SplineIndex> moved;
    // A shape moves if it or an ancestor is selected, so nested shapes keep their place relative
    // to the one being dragged.
    for (int32_t shape = 0; shape < spline->getShapeCount(); ++shape)
        if (delegate->shapeOrAncestorIsSelected(shape)) {
            const std::set<SplineIndex> points = shapePoints(*spline, shape);
            moved.insert(points.begin(), points.end());
        }
    // Snapping may rewrite both ends of the move. Working on copies keeps pressParams intact for
    // the next step, which measures from the press again.
    SplinePointParams from = pressParams, to = currentParams;
    // Snapping handles one shape with one widget, so several selected shapes move unsnapped. A
    // widget x of -1 is treated as having no position.
    if (editOnPlane && delegate->getSelectedShapes(false).size() == 1 && pressedWidgetPos.x != -1.0f)
        snapShapeMove(viewport, from, to);
    movePointsFromThePress(*spline, moved, from, to);
    History::setUndoHint("Move Spline Points");
    return true;
}

// One shape dragged on its plane snaps to the grid by its rounding widget (the centroid) or by
// its box, whichever lands nearer; the move then runs from the press's plane position.
void VPToolSpline::snapShapeMove(Viewport* viewport, SplinePointParams& from, SplinePointParams& to) const
{
    // If the pointer cannot be cast to the plane, the move's own target value stands in for it.
    vec4 pointerPlane;
    if (!castToSplinePlane(viewport, pointer, pointerPlane))
        pointerPlane = vec4(to.value.x, to.value.y, 0.0f, 1.0f);
    vec4 pressPlane(0.0f, 0.0f, 0.0f, 1.0f);
    const bool pressCast = castToSplinePlane(viewport, pressPointer, pressPlane);

    // The widget is carried along by the pointer's offset from the press. Press (100, 100), widget
    // (120, 90) and pointer (130, 110) put it at (150, 100).
    const vec4 widgetAt(pointer.x - (pressPointer.x - pressedWidgetPos.x),
                        pointer.y - (pressPointer.y - pressedWidgetPos.y), 0.0f, 0.0f);
    const SnapResult widget = snapPlanePoint2D(widgetAt, viewport);
    BoundingBox movedBox = pressedShapeLocalBox;
    movedBox.origin.x += pointerPlane.x - pressPlane.x;
    movedBox.origin.y += pointerPlane.y - pressPlane.y;
    const bool gridOn = Preferences::Global.vectorSnapEnabled && Preferences::Global.vectorSnapGrid;
    SnapResult box = snapBB(movedBox, viewport);
    // With the grid off the box result is voided, and the widget can't win either because its test
    // also asks for gridOn. The move then ends at the plain pointer position.
    if (!gridOn) {
        box.snapped = false;
        box.distance = 999999.0f;
    }
    SnapResult winner = box;
    vec4 reference = pressedShapeLocalBox.centre();
    bool referenceCast = true;
    // The box wins ties. The reference has to change with the winner, since the shift is measured
    // from the feature that snapped: the box centre or the widget.
    if (box.distance > widget.distance && gridOn && pressCast) {
        winner = widget;
        referenceCast = castToSplinePlane(viewport, pressedWidgetPos, reference);
    }
    if (pressCast && winner.snapped && referenceCast) {
        from.value = vec4(pressPlane.x, pressPlane.y, 0.0f, 1.0f);
        // The target is the press plus the shift that lands the reference on its snapped place.
        // With press x 5, reference 4 and snapped 10, the target is 11, a move of 6.
        to.value = vec4(pressPlane.x + winner.position.x - reference.x, pressPlane.y + winner.position.y - reference.y,
                        0.0f, 1.0f);
    } else {
        to.value = vec4(pointerPlane.x, pointerPlane.y, 0.0f, 1.0f);
    }
}

// Handles rotate and scale drags on a pressed shape. Returns false when the action, shape or
// spline does not fit; once they do, it mostly returns true even if the pressed region calls for
// no change. Each call passes the total angle or factor since the press, not the latest increment.
bool VPToolSpline::transformSelectedShape(Viewport* viewport)
{
    const SplineToolAction a = action();
    SplineBase* spline = getSpline(viewport);
    if ((a != SplineToolAction::Rotate && a != SplineToolAction::Scale) || pressedShape < 0 || !spline)
        return false;
    // The qualified call below picks the base class version, whatever the spline's own class
    // defines.
    const bool planeTransform = spline->getSplineType() == SplineType::Projected && pressedOnPlane;
    const auto transform = [&](float angle, const vec4& u, const vec4& v, const vec2& pivot) {
        // On its plane a projected shape turns in plane coordinates, as the plain spline does.
        if (planeTransform)
            spline->SplineBase::UITransformShape(pressedShape, angle, u, v, pivot);
        else
            spline->UITransformShape(pressedShape, angle, u, v, pivot);
    };

    if (a == SplineToolAction::Rotate && settings().allowRotate && pressedRegion == ShapeRegion::RotateRing) {
        const vec4 c = pressedShapeBox.centre();
        // The angle is summed from small turns between the previous and current pointer. One angle
        // measured from the press could not go past 180 degrees, while the sum can.
        vec4 from(previousPointer.x - c.x, previousPointer.y - c.y, previousPointer.z - 0.4f, 0.0f);
        vec4 to(pointer.x - c.x, pointer.y - c.y, pointer.z - 0.4f, 0.0f);
        const float lf = moveLength3(from), lt = moveLength3(to);
        // A zero-length vector is left as it is. Its cross product is then zero, so the step adds
        // no angle.
        if (lf > 0.0f)
            from = from * (1.0f / lf);
        if (lt > 0.0f)
            to = to * (1.0f / lt);
        // Rounding can push the product of two unit vectors slightly past 1, where acos gives NaN,
        // and that would stay in dragAngle for the rest of the drag.
        const float cosine = std::clamp(from.x * to.x + from.y * to.y + from.z * to.z, -1.0f, 1.0f);
        // acos gives no direction, so the sign of the cross product supplies it.
        const float cross = from.x * to.y - from.y * to.x;
        const float sign = cross > 0.0f ? 1.0f : (cross < 0.0f ? -1.0f : 0.0f);
        dragAngle += std::acos(cosine) * 57.296f * sign;
        // Only the applied angle is rounded. dragAngle keeps the exact sum, or small steps would
        // be lost: 60 degrees applies 45, and 70 applies 90.
        const float angle = isShiftDown() ? std::round(dragAngle / 45.0f) * 45.0f : dragAngle;
        if (planeTransform)
            transform(angle, vec4(1, 0, 0, 1), vec4(0, 1, 0, 1), vec2(0, 0));
        else
            transform(angle, vec4(pressedShapeBox.cameraRight.x, pressedShapeBox.cameraRight.y,
                                  pressedShapeBox.cameraRight.z, 1.0f),
                      vec4(pressedShapeBox.cameraUp.x, pressedShapeBox.cameraUp.y, pressedShapeBox.cameraUp.z, 1.0f),
                      vec2(0, 0));
        History::setUndoHint("Rotate Spline Shape");
        return true;
    }
    // Relies on the four box corners being consecutive in the enum. Other regions fall outside 0
    // to 3 and skip the scaling.
    const int32_t corner = int32_t(pressedRegion) - int32_t(ShapeRegion::BoxCorner0);
    if (a == SplineToolAction::Scale && settings().allowScale && corner >= 0 && corner <= 3) {
        if (!spline->shapeExists(pressedShape))
            return false;
        const BoundingBox& box = editOnPlane ? pressedShapeLocalBox : pressedShapeBox;
        const vec4 dragged = box.getPoint(corner);
        const vec4 d = editOnPlane ? vec4(currentParams.value.x - dragged.x, currentParams.value.y - dragged.y, 0, 0)
                                   : vec4(pointer.x - pressPointer.x, pointer.y - pressPointer.y, 0, 0);
        // For each corner, the signs name the opposite side, which serves both as the pivot and as
        // the direction of growth. For corner 0 with ex = 100, a drag of 20 in x gives 1 + 20 /
        // 100 = 1.2; for corner 1 the same drag gives 0.8.
        static constexpr float kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        const vec2 s(kSigns[corner][0], kSigns[corner][1]);
        const float ex = box.lengthU * box.axisU.x, ey = box.lengthV * box.axisV.y;
        // A box with no extent along an axis keeps factor 1 there, which avoids dividing by zero.
        float fx = ex != 0.0f ? 1.0f - s.x * d.x / ex : 1.0f;
        float fy = ey != 0.0f ? 1.0f - s.y * d.y / ey : 1.0f;
        // The larger factor is used for both axes, so 1.2 and 0.9 become 1.2 each. Doing this
        // before the centre adjustment keeps the two equal.
        if (isShiftDown())
            fx = fy = std::max(fx, fy);
        vec2 pivot = s;
        // About the centre both sides move, so the change has to double for the corner to follow
        // the pointer: 1.2 becomes 1.4.
        if (isCtrlDown()) {
            pivot = vec2(0, 0);
            fx = 2.0f * fx - 1.0f;
            fy = 2.0f * fy - 1.0f;
        }
        vec4 right = box.cameraRight, up = box.cameraUp;
        // Off the plane in a scene viewport, the axes come from the event's view matrix instead of
        // those kept with the box.
        if (viewport && !viewport->isCanvas() && !pressedOnPlane && eventViewValid) {
            const matrix& t = eventView.transform;
            right = vec4(t[0], t[1], t[2], 0.0f);
            up = vec4(t[4], t[5], t[6], 0.0f);
        }
        // The factor scales each axis and is also passed in w; the rotation above passes 1 there,
        // meaning no scaling.
        transform(0.0f, vec4(right.x * fx, right.y * fx, right.z * fx, fx), vec4(up.x * fy, up.y * fy, up.z * fy, fy),
                  pivot);
        History::setUndoHint("Scale Spline Shape");
        return true;
    }
    // Reached when neither turning nor scaling applied: a drag on the centroid moves the whole
    // shape, without the snapping of snapShapeMove.
    if (pressedRegion == ShapeRegion::Centroid) {
        movePointsFromThePress(*spline, shapePoints(*spline, pressedShape), pressParams, currentParams);
        History::setUndoHint("Move Spline Shape");
    }
    return true;
}

// Hovering starts from the mode's own action, so one left by an earlier press does not shape the
// preview.
void VPToolSpline::VPMouseMove(Viewport* viewport, const vec4& position)
{
    setAction(mode());
    updateInputParams(viewport, position, false, false);
    addOrAuditionPoint(viewport, false);
}

// The steps below still read the action, the held flag and the pressed point, so each is reset
// only after its last reader.
void VPToolSpline::VPMouseUp(Viewport* viewport)
{
    clickChangedSelection = false;
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline) {
        mouseHeld = false;
        setAction(mode());
        return;
    }
    pullFirstHandle = false;
    spline->UIFinalizeMovePoints();
    // The release must come in the viewport where the press began, as the rectangle belongs to
    // that view.
    if (mouseHeld && action() == SplineToolAction::BoxSelect && viewport == pressViewport)
        selectInRect(viewport);
    if (closedShapeThisPress) {
        selectPoint(SplineSubPoint{}, viewport);
        closedShapeThisPress = false;
    }
    if (discardEmptyCreatedShape && spline->shapeExists(createdShape)) {
        const auto bounds = spline->getShapeBounds(createdShape, SplineSpace::Stored, false, vec4(1, 0, 0, 0),
                                                   vec4(0, 1, 0, 0));
        const bool flat = bounds.second.x - bounds.first.x < 1e-5f && bounds.second.y - bounds.first.y < 1e-5f;
        if (flat) {
            // The selection is cleared first, so it does not go on naming a shape that is about to
            // be deleted.
            delegate->clearShapeSelection();
            spline->deleteShape(createdShape, true);
            createdShape = -1;
        }
    }
    if (mode() == SplineToolAction::Create && action() == SplineToolAction::Handles)
        addOrAuditionPoint(viewport, false);
    mouseHeld = false;
    pressedShape = -1;
    pressedRegion = ShapeRegion::None;
    pressedOnPlane = false;
    // Deletion waits for the release and needs the pointer to be still on the pressed point, so
    // sliding off cancels it. The shape is compared too, because point numbers repeat from shape
    // to shape.
    if (action() == SplineToolAction::Delete && pressedPoint.point >= 0 && pressedPoint.point == hoveredPoint.point &&
        pressedPoint.shape == hoveredPoint.shape) {
        // The returned index becomes the new selection; a negative one leaves both point and shape
        // at -1, selecting nothing.
        const int32_t next = spline->deletePoint(pressedPoint);
        pressedPoint.point = next;
        selectPoint(SplineSubPoint{next, next >= 0 ? pressedPoint.shape : -1}, viewport);
    }
    pressedPoint = SplineSubPoint{};
    setAction(mode());
}

float VPToolSpline::getCornerRadiusFromDragPos(Viewport* viewport, SplineIndex index) const
{
    const SplineBase* spline = getSpline(viewport);
    if (!spline || !spline->shapeExists(index.shape) || index.point < 0 ||
        index.point >= spline->getPointsInShape(index.shape))
        return 0.0f;
    // The widget moves linearly with the radius: its places for radius 0 and 1 give the
    // pointer's radius along the corner's bisector.
    const vec4 w0 = locateCornerRoundWidget(viewport, index, 0.0f);
    const vec4 w1 = locateCornerRoundWidget(viewport, index, 1.0f);
    const vec4 axis = w1 - w0;
    const float axis2 = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z + axis.w * axis.w;
    // Written as a negated test so that NaN is rejected along with two widget places that
    // coincide.
    if (!(axis2 > 0.0f))
        return 0.0f;
    const float scale = std::max(spline->getShapeScale(index.shape), 1e-7f);
    // The smallest radius that counts as rounding, converted to the shape's own units. Width 8 at
    // scale 2 gives 8 * 0.5 * 1.25 / 2 = 2.5.
    const float minimum = spline->width * 0.5f * 1.25f / scale;
    const float range = maxCornerRadius - minimum;
    if (!(range > 0.0f))
        return 0.0f;
    const vec4 d = pointer - w0;
    // Projects the pointer on the widget's path, so sideways movement changes nothing. At scale 1,
    // a path step of (2, 0) and an offset of (10, 3) give 20 / 4 = 5.
    const float t = (d.x * axis.x + d.y * axis.y + d.z * axis.z + d.w * axis.w) / axis2 / scale;
    // A corner that starts below the minimum jumps to it as soon as the drag goes outward, instead
    // of crossing a stretch with no visible effect. With minimum 2.5, t = 4 gives 6.5 and t = -1
    // gives 0.
    if (minimum > startRadius)
        return t > 0.0f ? minimum + std::min(t, range) : 0.0f;
    const float r = std::clamp(startRadius + t, 0.0f, maxCornerRadius);
    // Below the stroke's own half width a rounding would not show: the corner stays sharp.
    return r > minimum ? r : 0.0f;
}

// Gives one radius for the whole shape from the pointer's movement since the press, as there is no
// single corner bisector to follow. The caller then trims it for each corner.
float VPToolSpline::getShapeRoundingRadiusFromDragPos(Viewport* viewport) const
{
    const SplineBase* spline = getSpline(viewport);
    // Besides having nothing to round, an empty limit list would make the average below divide by
    // zero.
    if (cornerRadiusLimits.empty() || !spline || !spline->shapeExists(pressedShape) ||
        spline->getPointsInShape(pressedShape) < 1)
        return 0.0f;
    const vec4 d = pointer - pressPointer;
    // Moving right or down the positive axes grows the radius and the reverse shrinks it. A move
    // of (10, -10) sums to 0 and changes nothing.
    const float direction = std::clamp(d.x + d.y, -1.0f, 1.0f);
    float sum = 0.0f, largest = 0.0f;
    for (float limit : cornerRadiusLimits) {
        sum += limit;
        largest = std::max(largest, limit);
    }
    // A drag of 300 units changes the radius by the average limit. With limits 10, 20 and 30, a
    // move of (90, 120) is 150 long and adds 10.
    const float change = moveLength3(d) * direction / 300.0f * (sum / float(cornerRadiusLimits.size()));
    const float minimum = spline->width * 0.5f * 1.25f / spline->getShapeScale(pressedShape);
    if (minimum > startRadius)
        return change > 0.0f ? minimum + std::min(change, largest - minimum) : 0.0f;
    // The cap is the largest limit, not the smallest, so corners with room can go on growing after
    // tighter ones have stopped.
    const float r = std::clamp(startRadius + change, 0.0f, std::max(0.0f, largest));
    return r > minimum ? r : 0.0f;
}

}  // namespace qorv
