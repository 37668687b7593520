// What the spline tool draws over a 3D viewport so that the user sees what the hit tests
// find: the outlines of selected and hovered shapes, the points and handles of selected
// shapes, the selected shapes' boxes with their corner markers, centroid widget and rotate
// ring, the point a click would add, the box-selection rectangle, the frame of a shape being
// stamped and the grid-snap cross. Everything is gathered in viewport points first (through
// the same mapping the hit tests use, so a mark stands exactly where it is picked) and then
// drawn as plain lines and marks.

#include "spline/tools/VPToolSpline.h"


#include "app/Preferences.h"
#include "render/VPDrawParams.h"
#include "scene/Editor.h"
#include "spline/GeodesicSpline.h"
#include "spline/SplineBase.h"
#include "rux/src/Mat.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/tools/SplineCanvasMapping.h"
#include "spline/tools/SplineDelegate.h"
#include "spline/tools/SplineOverlayImages.h"
#include "spline/tools/SplineToolDrawing.h"
#include "viewport/QuickDraw.h"
#include "viewport/Viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// Colours come in inner and outer pairs for the two strokes of a line. The fourth component is
// opacity: the box's rises from 0.4 at rest to 0.6 hovered and 0.8 pressed, so a widget in use
// stands out from the idle ones.
constexpr vec4 kBoxInner{0.5f, 0.5f, 0.5f, 0.4f}, kBoxOuter{0.0f, 0.0f, 0.0f, 0.4f};
constexpr vec4 kBoxInnerHover{1.0f, 1.0f, 1.0f, 0.6f}, kBoxOuterHover{0.0f, 0.0f, 0.0f, 0.6f};
constexpr vec4 kBoxInnerClicked{0.292f, 0.694f, 0.045f, 0.8f}, kBoxOuterClicked{0.0f, 0.0f, 0.0f, 0.8f};
constexpr vec4 kRingInner{0.5f, 0.5f, 0.5f, 0.8f}, kRingOuter{0.0f, 0.0f, 0.0f, 0.4f};
constexpr vec4 kRingInnerHover{1.0f, 1.0f, 1.0f, 0.8f}, kRingOuterHover{0.0f, 0.0f, 0.0f, 0.6f};
constexpr vec4 kRingInnerClicked{0.888f, 0.687f, 0.019f, 1.0f}, kRingOuterClicked{0.0f, 0.0f, 0.0f, 0.8f};
constexpr vec4 kRoundingCircle{0.888f, 0.687f, 0.019f, 1.0f};
constexpr vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f}, kBlack{0.0f, 0.0f, 0.0f, 1.0f}, kRed{1.0f, 0.0f, 0.0f, 1.0f};

// Compares enumerator values, so BoxCorner0 to BoxCorner3 must stay consecutive in ShapeRegion.
// The corner loop in addToolOverlay walks the same range.
bool isBoxCorner(VPToolSpline::ShapeRegion r)
{
    return int32_t(r) >= int32_t(VPToolSpline::ShapeRegion::BoxCorner0) &&
           int32_t(r) <= int32_t(VPToolSpline::ShapeRegion::BoxCorner3);
}

vec2 xy(const vec4& p) { return vec2(p.x, p.y); }

// Matrix from a shape's stored coordinates to the world. Geodesic shapes are stored relative to
// their mesh, so each has its own matrix; other splines get the default one, which leaves points
// as they are.
matrix worldOfShape(const SplineBase& spline, int32_t shape)
{
    if (const auto* geodesic = dynamic_cast<const GeodesicSpline*>(&spline))
        return geodesic->getMeshMatrix(shape);
    return matrix();
}

}  // namespace

// Radius of the rotate ring. The two edge vectors are added and subtracted to get both diagonals;
// half the longer one reaches the farthest corner even when the box is skewed, and 12 more keeps
// the ring clear of it. With edges (60, 0) and (0, 80) both diagonals are 100, so the radius is 50
// + 12 = 62.
float VPToolSpline::BoundingBox::getBoundingCircleRadius() const
{
    const vec4 u = axisU * lengthU, v = axisV * lengthV;
    const float a = std::sqrt((u.x + v.x) * (u.x + v.x) + (u.y + v.y) * (u.y + v.y));
    const float b = std::sqrt((u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y));
    return 0.5f * std::max(a, b) + 12.0f;
}

VPToolSpline::PointDrawParams VPToolSpline::getDrawParamsForPoint(Viewport* viewport, SplineIndex index,
                                                                  bool onPlane) const
{
    PointDrawParams p;
    const SplineDelegate* delegate = getDelegate(viewport);
    const SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    // Without a delegate there is no selection to ask about, so the default parameters go back.
    if (!delegate)
        return p;
    p.selected = delegate->pointIsSelected(index);
    // A nonzero t means the pointer is on the segment that goes with the point, not on the point
    // itself, so that does not count as hovering it. In a 3D viewport the hover must also belong
    // to the same side, plane or world, that is being drawn; a canvas or a null viewport skips
    // that check.
    p.hovered = hoveredPoint.shape == index.shape && hoveredPoint.point == index.point && hoveredPoint.t == 0.0f &&
                (!viewport || viewport->isCanvas() || editOnPlane == onPlane);
    // The general rule for handles: editable at all, and either the point is selected or handles
    // are not limited to selected points. The Mold case below can override it.
    p.showHandles = handlesEditable && (p.selected || !handlesOnlyWhenSelected);
    // While a segment is molded only the handles next to it show; while one is merely
    // hovered none of that shape's do.
    if (action() == SplineToolAction::Mold && spline &&
        (index.shape == hoveredPoint.shape || index.shape == pressedPoint.shape)) {
        const float t = mouseHeld ? pressedPoint.t : hoveredPoint.t;
        // A t of zero means no segment is involved, so the general rule above stands.
        if (t != 0.0f)
            p.showHandles = spline->pointNeighborsPoint(index, pressedPoint);
    }
    return p;
}

bool VPToolSpline::showGridSnapIndicator(Viewport* viewport) const
{
    const SplineBase* spline = getSpline(viewport);
    // The null test on the spline has to come before isPlanar. The cross also goes away for as
    // long as the mouse is held.
    return shouldSnapToGrid() && spline && spline->isPlanar() && !mouseHeld;
}

// Collects lines and marks in viewport points without drawing. drawOverlayFigures paints the lines
// first and then the marks, both in the order they were added, so the order of the blocks below
// decides what covers what: outlines lie under handle stems, and the tool's own widgets come last,
// on top of their kind.
VPToolSpline::Overlay VPToolSpline::buildOverlay(Viewport* viewport) const
{
    Overlay out;
    const SplineDelegate* delegate = getDelegate(viewport);
    const SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    // Mapping needs a valid event view, so without one the overlay stays empty. A non-null spline
    // also means a non-null delegate, which is why the code below uses delegate without testing it
    // again.
    if (!spline || !eventViewValid || (viewport && viewport->isCanvas()))
        return out;
    const auto* projected = dynamic_cast<const ProjectedSpline*>(spline);
    // A projected spline's shapes are mapped from their plane, the others from the world.
    const bool onPlane = projected != nullptr;
    // Sets w to 1 before mapping, so the w that comes back says only whether the point is in front
    // of the camera. Callers must test it before using x and y.
    const auto pixel = [&](const vec4& p) { return toPixelSpace(viewport, vec4(p.x, p.y, p.z, 1.0f), onPlane); };
    // Brings a stored point into the space that pixel expects: plane coordinates for a projected
    // spline, world coordinates for the others.
    const auto storedToShown = [&](int32_t shape, const vec4& p) {
        return onPlane ? p : worldOfShape(*spline, shape) * vec4(p.x, p.y, p.z, 1.0f);
    };
    // Maps a polyline to viewport points and cuts it where it passes behind the camera. For A, B,
    // C, D, E with only C behind, it adds two lines, A-B and D-E, instead of one stroke through a
    // meaningless position for C.
    const auto addLine = [&](const std::vector<vec4>& shown, bool loop, float width, const vec4& inner,
                             const vec4& outer) {
        Overlay::Line line;
        line.loop = loop;
        line.width = width;
        line.inner = inner;
        line.outer = outer;
        for (const vec4& p : shown) {
            const vec4 px = pixel(p);
            // A vertex behind the camera ends the piece before it.
            if (px.w <= 0.0f) {
                // A lone point makes no stroke and is dropped. The line is copied here, not moved,
                // because its width and colours are needed again for the next piece.
                if (line.points.size() > 1)
                    out.lines.push_back(line);
                line.points.clear();
                line.loop = false;
                continue;
            }
            line.points.push_back(xy(px));
        }
        if (line.points.size() > 1)
            out.lines.push_back(std::move(line));
    };

    // Outlines: selected and hovered shapes (every shape of a decal plane, whose strokes the
    // layer does not show on the plane itself).
    for (int32_t shape = 0; shape < spline->getShapeCount(); ++shape) {
        const SplineLineStyle style = splineLineStyle(*delegate, shape, hoveredShape, mouseHeld, onPlane, true);
        // A curve needs two points; a shape with one shows only its point mark.
        if (!style.drawn || spline->getPointsInShape(shape) < 2)
            continue;
        std::vector<vec4> shown;
        // Stays false when the spline is not geodesic or its sections have produced no path
        // points; the outline then comes from the shape representation instead.
        bool fromSurface = false;
        if (const auto* geodesic = dynamic_cast<const GeodesicSpline*>(spline)) {
            // A surface stroke follows the surface, not the straight curve between its points.
            const matrix m = geodesic->getMeshMatrix(shape);
            for (const GeodesicSpline::CurveSection* section : geodesic->getSectionsForShape(shape, true, true)) {
                if (!section)
                    continue;
                // The culled path is preferred, but it can be empty, and then the full path stands
                // in so that the section still shows.
                const SurfacePath& path = section->culledPath.points.empty() ? section->path : section->culledPath;
                // Traced positions are relative to the mesh, so the shape's matrix takes them to
                // the world here. They must not go through storedToShown as well, or the matrix
                // would be applied twice.
                for (const SurfaceTracePoint& tp : path.points)
                    shown.push_back(m * vec4(tp.pos.x, tp.pos.y, tp.pos.z, 1.0f));
            }
            fromSurface = !shown.empty();
        }
        if (!fromSurface)
            for (const vec4& p : spline->getShapeRepresentation(shape, onPlane ? SplineSpace::Stored : SplineSpace::World, true))
                shown.push_back(storedToShown(shape, p));
        // Passed as an open strip even for a looped shape, so no closing edge is added here.
        addLine(shown, false, style.width, style.inner, style.outer);
    }

    // Points and handles of selected shapes.
    if (pointEditing) {
        for (int32_t shape = 0; shape < spline->getShapeCount(); ++shape) {
            if (!delegate->shapeIsSelected(shape) || !spline->shapeIsVisible(shape, true))
                continue;
            const SplineShape& s = spline->getShape(shape);
            const matrix m = onPlane ? matrix() : worldOfShape(*spline, shape);
            for (int32_t i = 0; i < int32_t(s.points.size()); ++i) {
                // Works on a copy: the transforms below must not reach the stored point.
                SplinePoint p = s.points[size_t(i)];
                // The position takes the whole matrix, while the handles go through mulVector
                // because they are offsets from the point and must not pick up the mesh's
                // translation.
                p.position = m * p.position;
                p.inHandle = m.mulVector(p.inHandle);
                p.outHandle = m.mulVector(p.outHandle);
                const PointDrawParams params = getDrawParamsForPoint(viewport, SplineIndex{shape, i}, onPlane);
                // Only the point that is pressed or hovered passes its element on to
                // splinePointLook; the rest pass 0.
                const bool here = pressedPoint.shape == shape && pressedPoint.point == i;
                const bool hoverHere = hoveredPoint.shape == shape && hoveredPoint.point == i;
                const SplinePointLook look =
                    splinePointLook(p, params.selected, params.hovered, params.showHandles,
                                    here ? int32_t(pressedPoint.element) : 0, hoverHere ? int32_t(hoveredPoint.element) : 0);
                if (!look.drawn)
                    continue;
                const vec4 at = pixel(p.position);
                for (const SplinePointLook::Handle& h : look.handles)
                    if (h.drawn)
                        addLine({p.position, h.end}, false, 3.0f, h.inner, h.outer);
                if (at.w > 0.0f)
                    out.marks.push_back({xy(at), Overlay::Mark::Point, look.pointImage});
                // Handle marks are added after the point's mark and so cover it where a short
                // handle overlaps it. Each end has its own test against the camera, so a handle in
                // view keeps its mark even if its point is behind the camera.
                for (const SplinePointLook::Handle& h : look.handles) {
                    const vec4 e = pixel(h.end);
                    if (h.drawn && e.w > 0.0f)
                        out.marks.push_back({xy(e), Overlay::Mark::Handle, h.image});
                }
            }
        }
    }

    // Rounding: a widget beside every corner of a selected shape that can be rounded, and
    // while one is dragged (or the whole shape's), the arc each rounded corner now takes.
    if (roundingAvailable()) {
        // Adds the arc that a rounded corner takes. At least three entries are needed: with the
        // centre removed, two points remain, which is the shortest line that can be drawn.
        const auto circle = [&](int32_t shape, int32_t point) {
            std::vector<vec4> arc = spline->getRoundingCircle(SplineIndex{shape, point}, SplineSpace::Stored);
            // The last entry is the circle's centre.
            if (arc.size() < 3)
                return;
            arc.pop_back();
            // A surface spline's circle comes in the world already.
            if (spline->getSplineType() != SplineType::Geodesic)
                for (vec4& p : arc)
                    p = storedToShown(shape, p);
            addLine(arc, false, 3.0f, kRoundingCircle, kRoundingCircle);
        };
        for (int32_t shape = 0; shape < spline->getShapeCount(); ++shape) {
            if (!delegate->shapeIsSelected(shape) || !spline->shapeIsVisible(shape, true))
                continue;
            const int32_t count = spline->getPointsInShape(shape);
            // Outside point editing the shape has a single rounding widget, which addToolOverlay
            // places. Only the arcs are added here, for all roundable corners at once, while that
            // widget is being dragged.
            if (!pointEditing) {
                if (mouseHeld && pressedShape == shape && pressedRegion == ShapeRegion::CornerRound)
                    for (int32_t i = 0; i < count; ++i)
                        if (spline->pointCanBeRounded(SplineIndex{shape, i}))
                            circle(shape, i);
                continue;
            }
            for (int32_t i = 0; i < count; ++i) {
                if (!spline->pointCanBeRounded(SplineIndex{shape, i}))
                    continue;
                const bool pressed = pressedPoint.shape == shape && pressedPoint.point == i &&
                                     pressedPoint.element == SplinePointElement::Radius;
                const bool hovered = hoveredPoint.shape == shape && hoveredPoint.point == i &&
                                     hoveredPoint.element == SplinePointElement::Radius;
                if (mouseHeld && pressed)
                    circle(shape, i);
                const vec4 w = locateCornerRoundWidget(viewport, SplineIndex{shape, i}, 0.0f);
                // A negative x is taken as no place for the widget, as is a w that is not
                // positive. The same test guards the whole-shape widget in addToolOverlay.
                if (w.x >= 0.0f && w.w > 0.0f)
                    out.marks.push_back({xy(w), Overlay::Mark::CornerRound, pressed ? 2 : hovered ? 1 : 0});
            }
        }
    }

    // The point a click adds: the curve it would draw from the end it continues, and the
    // point itself at that curve's end.
    if (action() == SplineToolAction::Create || action() == SplineToolAction::Sketch) {
        // The preview path is kept separately for plane and world; the one read here has to match
        // the space that storedToShown and pixel use.
        const DSpline::Path& audition = onPlane ? planeAudition : worldAudition;
        const SplineIndex first = delegate->getFirstSelectedPoint();
        std::vector<vec4> shown;
        shown.reserve(audition.points.size());
        for (const DSpline::Point& p : audition.points)
            shown.push_back(storedToShown(first.shape, p.position));
        // The first selected point may name no existing shape, so shapeExists is asked before the
        // shape is queried. The same guard is repeated below.
        const bool looped = spline->shapeExists(first.shape) && spline->shapeIsLooped(first.shape);
        // These conditions hide only the preview curve. The mark for the new point is decided
        // separately below.
        if (shown.size() >= 2 && !metaHeld && !(action() == SplineToolAction::Sketch && looped))
            addLine(shown, false, 3.0f, SplineUIDetails::auditionInner, SplineUIDetails::auditionOuter);
        // A click that closes the shape adds no point, so nothing is marked.
        if (!shown.empty() && whatDoesAClickDo(viewport) != ClickCloseShape) {
            // Tells which end of the preview is the new point. If the first selected point is
            // index 0 of a shape with two or more points, the shape grows at its start and the new
            // point is at the front of the path. In a shape of one point, index 0 is also the
            // last, so without extendOpenShape the back is used.
            const bool before = extendOpenShape ||
                                (first.point == 0 && spline->shapeExists(first.shape) && spline->getPointsInShape(first.shape) >= 2);
            // A closed shape's preview runs on round to its first point: the new point
            // stands where the pointer puts it.
            const vec4 at = looped ? vec4(snappedPointer.x, snappedPointer.y, 0.0f, 1.0f)
                                   : pixel(before ? shown.front() : shown.back());
            if (at.w > 0.0f)
                out.marks.push_back({xy(at), Overlay::Mark::AddPoint, 2});
        }
    }

    addToolOverlay(viewport, onPlane, out);
    return out;
}

// Adds the parts that depend on the tool's state more than on the curve: transform widgets,
// segment target, drag rectangles and snap cross. It looks up the delegate and spline itself. The
// tests on eventCanvas matter when a canvas is the current event view; drawOverlay clears that
// member for its own draws.
void VPToolSpline::addToolOverlay(Viewport* viewport, bool onPlane, Overlay& out) const
{
    const SplineDelegate* delegate = getDelegate(viewport);
    const SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline)
        return;
    // Transform widgets of selected shapes (none where a canvas shows the texture).
    const bool transforms = transformsAvailable();
    // During a drag, the widgets show only in the viewport where the press happened; another
    // viewport, with its own camera, leaves them out.
    if ((showCentroidWidget() || transforms) && !canvasShowsTexture() &&
        !(mouseHeld && pressViewport && viewport && pressViewport != viewport)) {
        const SplineToolSettings& st = settings();
        // One hovered or pressed corner lights the whole outline, but only while scaling is
        // allowed.
        const bool boxHovered = st.allowScale && isBoxCorner(hoveredRegion);
        const bool boxPressed = st.allowScale && isBoxCorner(pressedRegion);
        for (int32_t shape = 0; shape < spline->getShapeCount(); ++shape) {
            if (!delegate->shapeIsSelected(shape) || !spline->shapeIsVisible(shape, true))
                continue;
            if (transforms) {
                const vec4 c = locateShapeWidget(viewport, shape, ShapeRegion::Centroid);
                if (c.w > 0.0f) {
                    // Looks are 2 for pressed, 1 for hovered and 0 for idle, with pressed winning.
                    // The region is not tied to a shape here, so the widgets of all selected
                    // shapes light up together.
                    const int32_t look = pressedRegion == ShapeRegion::Centroid ? 2 : hoveredRegion == ShapeRegion::Centroid ? 1 : 0;
                    out.marks.push_back({xy(c), Overlay::Mark::Centroid, look});
                }
            }
            if (roundingAvailable() && !pointEditing) {
                const vec4 r = locateShapeWidget(viewport, shape, ShapeRegion::CornerRound);
                if (r.x >= 0.0f && r.w > 0.0f) {
                    const int32_t look = pressedRegion == ShapeRegion::CornerRound ? 2 : hoveredRegion == ShapeRegion::CornerRound ? 1 : 0;
                    out.marks.push_back({xy(r), Overlay::Mark::CornerRound, look});
                }
            }
            // (A shape a canvas cannot place has no box there.)
            const BoundingBox shown = getShapeBoundingBox(shape, onPlane, false);
            // Both lengths must be zero to skip the shape. A straight horizontal or vertical
            // stroke is flat in one direction only and keeps its box.
            if (eventCanvas && shown.lengthU == 0.0f && shown.lengthV == 0.0f)
                continue;
            // Set when a corner of this shape's box is hovered or pressed; the ring below then
            // stays away.
            bool hot = false;
            // The box is hidden while the ring turns the shape. The corners are skipped with it,
            // so hot stays false and the ring remains visible.
            if (pressedRegion != ShapeRegion::RotateRing) {
                const BoundingBox& box = shown;
                Overlay::Line line;
                line.loop = true;
                for (int32_t k = 0; k < 4; ++k)
                    line.points.push_back(xy(box.getPoint(k)));
                line.inner = boxPressed ? kBoxInnerClicked : boxHovered ? kBoxInnerHover : kBoxInner;
                line.outer = boxPressed ? kBoxOuterClicked : boxHovered ? kBoxOuterHover : kBoxOuter;
                out.lines.push_back(std::move(line));
                if (st.allowScale && transforms) {
                    for (int32_t r = int32_t(ShapeRegion::BoxCorner0); r <= int32_t(ShapeRegion::BoxCorner3); ++r) {
                        const vec4 w = locateShapeWidget(viewport, shape, ShapeRegion(r));
                        // Written as a negated comparison so that a w that is not a number is
                        // rejected too.
                        if (!(w.w > 0.0f))
                            continue;
                        const bool pressed = int32_t(pressedRegion) == r, hovered = int32_t(hoveredRegion) == r;
                        hot = hot || pressed || hovered;
                        out.marks.push_back({xy(w), Overlay::Mark::BoxCorner, pressed ? 2 : hovered ? 1 : 0});
                    }
                }
            }
            // The ring shows near the pointer (or while it turns the shape), never while a
            // corner is in hand, and only in the viewport under the mouse.
            const bool underMouse = !viewport || !Editor::Main || Editor::Main->getMouseoverViewport() == viewport;
            if (st.allowRotate && transforms && underMouse && !hot) {
                // While the mouse is held, the ring is laid on pressedShapeBox and not on the box
                // just computed, so it does not shift or change size as the shape's own box
                // changes.
                const BoundingBox box = mouseHeld ? pressedShapeBox : shown;
                const vec4 centre = box.centre();
                const float radius = box.getBoundingCircleRadius();
                const bool pressed = pressedRegion == ShapeRegion::RotateRing;
                const bool hovered = hoveredRegion == ShapeRegion::RotateRing;
                // Distance from the pointer to the ring's line, not to its centre. With a radius
                // of 62, a pointer 80 from the centre is 18 away and the ring shows; at the centre
                // itself it is 62 away and the ring is hidden.
                const float d = std::fabs(std::hypot(pointer.x - centre.x, pointer.y - centre.y) - radius);
                if (d < 25.0f || pressed) {
                    Overlay::Line ring;
                    ring.loop = true;
                    // Stops at k = 127 because the loop closes itself; a point at k = 128 would
                    // repeat the first one.
                    for (int32_t k = 0; k < 128; ++k) {
                        const float a = 6.2831853f * float(k) / 128.0f;
                        ring.points.push_back(vec2(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)));
                    }
                    ring.inner = pressed ? kRingInnerClicked : hovered ? kRingInnerHover : kRingInner;
                    ring.outer = pressed ? kRingOuterClicked : hovered ? kRingOuterHover : kRingOuter;
                    out.lines.push_back(std::move(ring));
                }
            }
        }
    }

    // The segment's target at the snapped segment position under the pointer.
    if (!viewport || viewport == pointerViewport) {
        const SegmentTarget target = segmentTarget(viewport);
        if (target != SegmentTarget::None)
            out.marks.push_back({vec2(pointer.x + grabOffset.x, pointer.y + grabOffset.y),
                                 target == SegmentTarget::Subdivide ? Overlay::Mark::SubdivideTarget
                                                                    : Overlay::Mark::MoldTarget,
                                 target == SegmentTarget::MoldHeld ? 1 : 0});
    }

    // The box selection's rectangle.
    if (mouseHeld && action() == SplineToolAction::BoxSelect && (!viewport || viewport == pressViewport)) {
        Overlay::Line rect;
        rect.loop = true;
        rect.width = 2.0f;
        // The corners go round in order, so the closed loop does not cross itself. A drag from
        // (10, 10) to (50, 40) gives (10, 10), (50, 10), (50, 40), (10, 40), and dragging up or
        // left works the same way.
        rect.points = {vec2(pressPointer.x, pressPointer.y), vec2(pointer.x, pressPointer.y), vec2(pointer.x, pointer.y),
                       vec2(pressPointer.x, pointer.y)};
        rect.inner = kWhite;
        rect.outer = kBlack;
        out.lines.push_back(std::move(rect));
    }

    // The frame of a shape being stamped: red while the stamp cannot be placed.
    if (mouseHeld && action() == SplineToolAction::StampShape && (!viewport || viewport == pressViewport) &&
        (pointer.x != pressPointer.x || pointer.y != pressPointer.y)) {
        Overlay::Line frame;
        frame.loop = true;
        frame.width = 2.0f;
        frame.points = {vec2(pressPointer.x, pressPointer.y), vec2(pointer.x, pressPointer.y), vec2(pointer.x, pointer.y),
                        vec2(pressPointer.x, pointer.y)};
        frame.inner = createdShape < 0 ? kRed : kWhite;
        // An outer colour of zero opacity makes drawOverlayFigures skip the wide pass, leaving a
        // single plain stroke.
        frame.outer = vec4(0.0f, 0.0f, 0.0f, 0.0f);
        out.lines.push_back(std::move(frame));
    }

    // The grid point the pointer snaps to on a plane.
    // (snappedPointer holds the grid point's pixel while the pointer snaps to it).
    // (On a canvas only where it shows the plane: a plain spline's texture has no grid.)
    if (onPlane && editOnPlane && showGridSnapIndicator(viewport) && (!eventCanvas || useVPForSplinePlane(eventCanvas))) {
        const vec4 p = snappedPointer;
        {
            // Each arm is its own line because a strip would join the two. They reach 4 to each
            // side of the snapped point, making a cross 8 wide and 8 high.
            for (int k = 0; k < 2; ++k) {
                Overlay::Line arm;
                arm.width = 2.0f;
                arm.points = k == 0 ? std::vector<vec2>{vec2(p.x - 4, p.y), vec2(p.x + 4, p.y)}
                                    : std::vector<vec2>{vec2(p.x, p.y - 4), vec2(p.x, p.y + 4)};
                arm.inner = kWhite;
                arm.outer = kBlack;
                out.lines.push_back(std::move(arm));
            }
        }
    }
}

// Picks the image for a mark by adding its look, 0 to 2, to the first index of its kind. An added
// point shares the images of an ordinary point. The pointer returned still belongs to
// overlayImages; null tells drawOverlayFigures to draw a simple figure instead.
TextureResource* VPToolSpline::overlayImageFor(const Overlay::Sprite& mark) const
{
    int32_t first = -1;
    switch (mark.kind) {
    case Overlay::Mark::Point:
    case Overlay::Mark::AddPoint: first = SplineOverlayImages::kVertex; break;
    case Overlay::Mark::Handle: first = SplineOverlayImages::kHandle; break;
    case Overlay::Mark::CornerRound: first = SplineOverlayImages::kCornerRadius; break;
    case Overlay::Mark::Centroid: first = SplineOverlayImages::kCentroid; break;
    case Overlay::Mark::BoxCorner: first = SplineOverlayImages::kBoxCorner; break;
    case Overlay::Mark::SubdivideTarget: first = SplineOverlayImages::kSubdivideTarget; break;
    case Overlay::Mark::MoldTarget: first = SplineOverlayImages::kMoldTarget; break;
    }
    const int32_t index = first + std::clamp(mark.look, 0, 2);
    // The test on first is needed beside the range test: an unmatched kind leaves it at -1, and
    // with look 2 the index would be 1, a valid slot of another kind.
    return first >= 0 && size_t(index) < overlayImages.size() ? overlayImages[size_t(index)].get() : nullptr;
}

void VPToolSpline::drawOverlay(const VPDrawParams& params)
{
    Viewport* viewport = params.viewport;
    if (!viewport || viewport->isCanvas() || params.view.width <= 0 || !getDelegate(viewport))
        return;
    // The overlay maps through the camera being drawn; the event's camera comes back after,
    // so that the hit tests of the next event are unaffected by a draw in another viewport.
    const View savedView = eventView;
    const float savedScale = eventPixelScale;
    const bool savedValid = eventViewValid;
    ViewportCanvas* const savedCanvas = eventCanvas;
    eventView = params.view;
    // A ratio of zero or less counts as 1, so the pixel scale stays positive.
    eventPixelScale = params.pixelRatio > 0.0f ? params.pixelRatio : 1.0f;
    eventViewValid = true;
    eventCanvas = nullptr;
    drawProjectedSplinePlane(viewport);
    // Must run between the swap and the restore, since it maps through eventView. Do not add an
    // early return in this stretch: the event would be left with the drawn viewport's camera.
    const Overlay overlay = buildOverlay(viewport);
    eventView = savedView;
    eventPixelScale = savedScale;
    eventViewValid = savedValid;
    eventCanvas = savedCanvas;
    // The overlay holds finished viewport points and needs no camera, so it can be drawn after the
    // event's view is back. Coming after the plane, it lies on top of the grid and fill.
    drawOverlayFigures(overlay);
}

void VPToolSpline::drawProjectedSplinePlane(Viewport* viewport)
{
    const auto* projected = dynamic_cast<const ProjectedSpline*>(getSpline(viewport));
    if (!projected)
        return;
    const matrix planeToWorld = projected->getTransform();
    {
        // The plane's grid stands in the scene: what lies in front of the plane hides it.
        QuickDraw draw(QuickDraw::World);
        draw.depthMode = 1;
        for (const QuickDraw::PlaneGridParams& grid : splineCanvasPlaneGrids(
                 *projected, planeToWorld, Preferences::Global.vectorGridOpacity, Preferences::Global.vectorGridOpacitySecondary))
            draw.drawGrid(grid);
    }
    // The fill is only for solid rendering and needs at least one shape; the grid above is drawn
    // in either case.
    if (projected->renderMode != SplineRenderMode::Solid || projected->getShapeCount() == 0)
        return;
    // Created the first time a fill is needed and then kept for later draws.
    if (!planeFill)
        planeFill = std::make_unique<SplineFill>();
    matrix viewProjection;
    // Takes the renderer's current view-projection, not eventView, so this has to run while the
    // camera of the viewport being drawn is set there. The size copied is that of the destination,
    // and the source must hold at least as much.
    std::memcpy(viewProjection.m, rux::Mat::getViewProj(), sizeof(viewProjection.m));
    planeFill->draw(*projected, projected->getViewMatrix(false), viewProjection,
                    vec4(projected->planeExtentMin.x, projected->planeExtentMin.y, projected->planeExtentMax.x,
                         projected->planeExtentMax.y),
                    planeToWorld);
}

void VPToolSpline::drawOverlayFigures(const Overlay& overlay)
{
    for (const Overlay::Line& line : overlay.lines) {
        QuickDraw draw(QuickDraw::Raster);
        draw.depthMode = 0;
        // The outer colour a point wider under the inner one, so lines read on any ground.
        for (int pass = 0; pass < 2; ++pass) {
            const vec4& c = pass == 0 ? line.outer : line.inner;
            if (c.w <= 0.0f)
                continue;
            // Two more in width is one on each side: a line of width 3 gets an outer stroke of 5.
            draw.lineWidth = pass == 0 ? line.width + 2.0f : line.width;
            draw.color4(c);
            draw.begin(line.loop ? QuickDraw::LineLoop : QuickDraw::LineStrip);
            for (const vec2& p : line.points)
                draw.vertex(p.x, p.y, 0.0f);
            draw.end();
        }
    }
    if (!overlayImagesLoaded) {
        // Set before loading, so an image that fails to load is not tried again on every draw. Its
        // slot stays empty and the marks that use it fall back to the figures below.
        overlayImagesLoaded = true;
        for (size_t i = 0; i < overlayImages.size(); ++i)
            overlayImages[i] = SplineOverlayImages::load(int32_t(i));
    }
    for (const Overlay::Sprite& mark : overlay.marks) {
        QuickDraw draw(QuickDraw::Raster);
        draw.depthMode = 0;
        if (TextureResource* image = overlayImageFor(mark)) {
            // The image holds its own colours: untinted.
            draw.color4(vec4(1.0f, 1.0f, 1.0f, 1.0f));
            draw.drawSprite(vec4(mark.at.x, mark.at.y, 0.0f, 1.0f), SmartReference<TextureResource>(image), true, 0.0f,
                            1.0f);
            continue;
        }
        // Fill for the fallback figures: green when pressed, white when hovered, grey at rest.
        const vec4 fill = mark.look == 2   ? vec4(0.292f, 0.694f, 0.045f, 1.0f)
                          : mark.look == 1 ? vec4(1.0f, 1.0f, 1.0f, 1.0f)
                                           : vec4(0.75f, 0.75f, 0.75f, 1.0f);
        switch (mark.kind) {
        case Overlay::Mark::Point:
        case Overlay::Mark::AddPoint:
        case Overlay::Mark::BoxCorner: {
            // Half the side of the square. A point is 8 wide on a black square of 10, a box corner
            // 6 on 8, which leaves a dark rim of 1 all round.
            const float h = mark.kind == Overlay::Mark::BoxCorner ? 3.0f : 4.0f;
            draw.color4(kBlack);
            draw.drawXYRect(mark.at.x - h - 1, mark.at.y - h - 1, 2 * h + 2, 2 * h + 2, true);
            draw.color4(fill);
            draw.drawXYRect(mark.at.x - h, mark.at.y - h, 2 * h, 2 * h, true);
            break;
        }
        case Overlay::Mark::Handle:
        case Overlay::Mark::Centroid:
        case Overlay::Mark::CornerRound:
        case Overlay::Mark::SubdivideTarget:
        case Overlay::Mark::MoldTarget: {
            const float r = mark.kind == Overlay::Mark::Handle ? 3.0f : 5.0f;
            draw.color4(kBlack);
            draw.drawXYCircle(mark.at.x, mark.at.y, r + 1.5f, 16, true);
            // An idle rounding widget takes the amber of the rounding arcs instead of grey, which
            // sets it apart from a centroid drawn as the same circle. Hovered or pressed, it uses
            // the common fill.
            draw.color4(mark.kind == Overlay::Mark::CornerRound && mark.look == 0 ? vec4(0.888f, 0.687f, 0.019f, 1.0f) : fill);
            draw.drawXYCircle(mark.at.x, mark.at.y, r, 16, true);
            break;
        }
        }
    }
}

}  // namespace qorv
