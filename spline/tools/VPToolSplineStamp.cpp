// The spline tool's two drag-made shapes: a packed shape stamped between the press and the
// pointer (rectangle, ellipse, polygon) and a straight two-point line. The press starts a
// move on the spline, so every drag step replaces the shape it made before; a press that
// has not moved yet makes nothing.

#include "spline/tools/VPToolSpline.h"

#include "spline/SplineBase.h"
#include "spline/tools/SplineDelegate.h"
#include "viewport/Viewport.h"

namespace qorv {

namespace {

bool sameValue(const vec4& a, const vec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

}  // namespace

bool VPToolSpline::unpackShape(Viewport* viewport, const PackedShape& shape, bool commit)
{
    // Off the plane a shape is laid onto the mesh; that projection is not offered yet, so
    // the stamp makes nothing there.
    if (stampSettings && stampSettings->projectMode != 0 && !editOnPlane)
        return false;
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (action() != SplineToolAction::StampShape || !spline || (!currentParams.submesh && !editOnPlane))
        return false;
    if (commit) {
        spline->UIFinalizeMovePoints();
        spline->UIBeginMovePoints();
    }
    const int32_t modifiers = (isCtrlDown() ? 1 : 0) | (isShiftDown() ? 2 : 0);
    vec4 up(0.0f, 1.0f, 0.0f, 0.0f), right(1.0f, 0.0f, 0.0f, 0.0f);
    if (viewport && !viewport->isCanvas() && !editOnPlane && eventViewValid) {
        const matrix& t = eventView.transform;
        right = vec4(t[0], t[1], t[2], 0.0f);
        up = vec4(t[4], t[5], t[6], 0.0f);
    }
    if (sameValue(currentParams.value, pressParams.value))
        return true;
    if (stampSettings && !stampSettings->alignToView)
        up = right = vec4(0.0f, 0.0f, 0.0f, 0.0f);
    const int32_t method = stampSettings ? stampSettings->unpackMethod : int32_t(PackedShape::UnpackMethod::Fit);
    createdShape = spline->UIUnpackShape(shape, pressParams, currentParams, PackedShape::UnpackMethod(method), modifiers,
                                         up, right);
    if (createdShape < 0 && commit) {
        spline->UIFinalizeMovePoints();
    } else if (createdShape >= 0) {
        autonameShape(viewport, createdShape);
        delegate->selectShape(createdShape, false, false);
    }
    return createdShape != -1;
}

bool VPToolSpline::makeLine(Viewport* viewport, bool commit)
{
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (action() != SplineToolAction::DrawLine || !spline || (!currentParams.submesh && !editOnPlane))
        return false;
    if (commit) {
        spline->UIFinalizeMovePoints();
        spline->UIBeginMovePoints();
    }
    PackedShape line;
    line.looped = false;
    SplinePoint first, second;
    first.position = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    second.position = vec4(0.0f, 1.0f, 0.0f, 1.0f);
    line.points = {first, second};
    SplinePointParams end = currentParams;
    if (isShiftDown())
        spline->UIConstrainPoint(pressParams, end);
    createdShape = spline->UIUnpackShape(line, pressParams, end, PackedShape::UnpackMethod::AlongDrag,
                                         isCtrlDown() ? 1 : 0, vec4(0, 0, 0, 0), vec4(0, 0, 0, 0));
    if (createdShape < 0 && commit)
        spline->UIFinalizeMovePoints();
    else if (createdShape >= 0)
        autonameShape(viewport, createdShape);
    return createdShape != -1;
}

}  // namespace qorv
