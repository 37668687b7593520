// The spline tool's hit tests: which shape, widget, point, handle or segment position lies
// under the pointer, and the box of a shape, all measured in viewport points against one
// fixed pick radius. On a 2D canvas the canvas's points stand for the viewport's: a planar
// spline's stored coordinates map onto them by the canvas's own mapping.

#include "spline/tools/VPToolSpline.h"

#include "rux/src/Mat.h"
#include "scene/SubMeshSceneObject.h"
#include "spline/GeodesicSpline.h"
#include "spline/SplineBase.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/tools/SplineDelegate.h"
#include "viewport/Viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {

namespace {

float hitLength2(float x, float y) { return std::sqrt(x * x + y * y); }
float hitLength3(const vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// A pixel position's distance to the pointer over x, y and depth (the pointer's depth is 0).
float pixelDistance(const vec4& pixel, const vec4& pointer)
{
    return hitLength3(vec4(pixel.x - pointer.x, pixel.y - pointer.y, pixel.z, 0.0f));
}

// Where a shape's stored positions lie in the world: a surface spline keeps them in the
// frame of its mesh object, the others as they are.
matrix shapeToWorld(const SplineBase& spline, int32_t shape)
{
    if (const auto* geodesic = dynamic_cast<const GeodesicSpline*>(&spline))
        return geodesic->getMeshMatrix(shape);
    return matrix();
}

void carryShape(SplineShape& s, const matrix& m)
{
    for (SplinePoint& p : s.points) {
        p.position = m * p.position;
        p.inHandle = m.mulVector(p.inHandle);
        p.outHandle = m.mulVector(p.outHandle);
    }
}

// A lower bound of the distance from a world position to a shape's curves: the distance to
// the world box around its control points (the curves lie in their hull), widened by its
// largest corner radius (a rounded corner stays that close to its point).
float shapeBoxDistanceInWorld(const SplineShape& shape, const matrix& toWorld, const vec4& world)
{
    if (shape.points.empty())
        return 3.4e38f;
    vec4 lo(3.4e38f, 3.4e38f, 3.4e38f, 0.0f), hi(-3.4e38f, -3.4e38f, -3.4e38f, 0.0f);
    float radius = 0.0f;
    const auto take = [&](const vec4& p) {
        lo = vec4(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z), 0.0f);
        hi = vec4(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z), 0.0f);
    };
    for (const SplinePoint& p : shape.points) {
        take(p.position);
        take(p.position + p.inHandle);
        take(p.position + p.outHandle);
        radius = std::max(radius, p.radius);
    }
    vec4 wlo(3.4e38f, 3.4e38f, 3.4e38f, 0.0f), whi(-3.4e38f, -3.4e38f, -3.4e38f, 0.0f);
    for (int32_t c = 0; c < 8; ++c) {
        const vec4 corner = toWorld * vec4(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z, 1.0f);
        wlo = vec4(std::min(wlo.x, corner.x), std::min(wlo.y, corner.y), std::min(wlo.z, corner.z), 0.0f);
        whi = vec4(std::max(whi.x, corner.x), std::max(whi.y, corner.y), std::max(whi.z, corner.z), 0.0f);
    }
    // The radius is in the shape's frame: carried by the matrix's largest axis scale.
    float scale = 0.0f;
    for (int32_t axis = 0; axis < 3; ++axis)
        scale = std::max(scale, hitLength3(vec4(toWorld[axis * 4], toWorld[axis * 4 + 1], toWorld[axis * 4 + 2], 0.0f)));
    const auto gap = [](float v, float a, float b) { return v < a ? a - v : (v > b ? v - b : 0.0f); };
    const float d = hitLength3(vec4(gap(world.x, wlo.x, whi.x), gap(world.y, wlo.y, whi.y), gap(world.z, wlo.z, whi.z), 0.0f));
    return d - radius * scale;
}

// The nearest point of one shape to a world position, in the world.
vec4 nearestOnShapeInWorld(const SplineBase& spline, int32_t shape, const vec4& world, SplineSubPoint& out, bool rendered)
{
    // A surface spline's query searches each shape in its own mesh frame itself.
    out.shape = shape;
    return spline.getNearestPoint(world, out, true, false, nullptr, rendered);
}

// A candidate of the shape hit test.
struct SelectionFitness {
    int32_t shape = -1;
    bool onOutline = false;
    bool inside = false;
    bool selected = false;
    int32_t drawOrder = 0;
    float distance = 999999.0f;
    VPToolSpline::ShapeRegion region = VPToolSpline::ShapeRegion::None;
};

}  // namespace

// ---- Boxes ----

void VPToolSpline::BoundingBox::expandBy(const BoundingBox& other)
{
    const auto sq = [](const vec4& v) { return v.x * v.x + v.y * v.y; };
    if ((sq(axisU) < 1e-5f || sq(axisV) < 1e-5f) && other.lengthU != 0.0f && other.lengthV != 0.0f) {
        *this = other;
        return;
    }
    float minU = 0.0f, maxU = 0.0f, minV = 0.0f, maxV = 0.0f;
    bool first = true;
    const auto take = [&](const vec4& p) {
        const float u = p.x * axisU.x + p.y * axisU.y, v = p.x * axisV.x + p.y * axisV.y;
        if (first) {
            minU = maxU = u;
            minV = maxV = v;
            first = false;
            return;
        }
        minU = std::min(minU, u), maxU = std::max(maxU, u);
        minV = std::min(minV, v), maxV = std::max(maxV, v);
    };
    for (int32_t c = 0; c < 4; ++c)
        take(getPoint(c));
    for (int32_t c = 0; c < 4; ++c)
        take(other.getPoint(c));
    origin = axisU * minU + axisV * minV;
    origin.z = origin.w = 0.0f;
    lengthU = maxU - minU;
    lengthV = maxV - minV;
}

VPToolSpline::BoundingBox VPToolSpline::getShapeBoundingBox(int32_t shape, bool onPlane, bool local) const
{
    BoundingBox box;
    const SplineBase* spline = getSpline(nullptr);
    if (!spline || !spline->shapeExists(shape))
        return box;
    const auto* projected = dynamic_cast<const ProjectedSpline*>(spline);
    // On a canvas a planar shape is boxed in its stored coordinates, which the canvas shows;
    // a surface shape has no box there.
    const bool canvasPlanar = eventCanvas && spline->getSplineType() != SplineType::Geodesic;
    if (eventCanvas && !canvasPlanar && !local)
        return box;
    vec4 right(1.0f, 0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f, 0.0f);
    if (!onPlane && eventViewValid) {
        const matrix& t = eventView.transform;
        right = vec4(t[0], t[1], t[2], 0.0f);
        up = vec4(t[4], t[5], t[6], 0.0f);
    }
    box.cameraRight = right;
    box.cameraUp = up;

    // Plane coordinates on the plane; world positions otherwise (a projected spline's
    // world copies lie at the origin, so its plane shape stands in for them).
    const bool planeSpace = onPlane || local || canvasPlanar;
    SplineShape s;
    if (planeSpace || !projected)
        s = spline->UIGetShape(shape, planeSpace ? SplineSpace::Stored : SplineSpace::World);
    else
        s = projected->UIGetPlaneShape(shape);
    vec4 c(0.0f, 0.0f, 0.0f, 1.0f);
    uint32_t triangle = 0;
    if (!planeSpace && !projected) {
        const matrix toWorld = shapeToWorld(*spline, shape);
        carryShape(s, toWorld);
        vec4 centroid;
        if (spline->getShapeCentroid(SplineSpace::World, shape, centroid, triangle))
            c = toWorld * vec4(centroid.x, centroid.y, centroid.z, 1.0f);
    }
    // A group without points of its own is the box of its members.
    if (s.points.empty()) {
        box.axisU = box.axisV = vec4(0.0f, 0.0f, 0.0f, 0.0f);
        for (int32_t child : spline->getShapeChildrenByIndex(shape, false))
            if (child != shape)
                box.expandBy(getShapeBoundingBox(child, onPlane, local));
        return box;
    }
    const std::pair<vec3, vec3> extent = s.getBounds(right, up);
    // getBounds measures positions as they are; c moves the box's frame onto the shape.
    const float cu = c.x * right.x + c.y * right.y + c.z * right.z;
    const float cv = c.x * up.x + c.y * up.y + c.z * up.z;
    const float minU = extent.first.x - cu, maxU = extent.second.x - cu;
    const float minV = extent.first.y - cv, maxV = extent.second.y - cv;

    if (local) {
        box.origin = vec4(minU, minV, 0.0f, 0.0f);
        box.axisU = vec4(1.0f, 0.0f, 0.0f, 0.0f);
        box.axisV = vec4(0.0f, 1.0f, 0.0f, 0.0f);
        box.lengthU = maxU - minU;
        box.lengthV = maxV - minV;
    } else {
        const auto corner = [&](float u, float v) {
            vec4 p = right * u + up * v + c;
            p.w = 1.0f;
            return toPixelSpace(nullptr, p, onPlane && projected);
        };
        const vec4 a = corner(minU, minV), b = corner(maxU, minV), cc = corner(maxU, maxV), d = corner(minU, maxV);
        vec4 u, v;
        if (onPlane) {
            u = vec4(b.x - a.x, b.y - a.y, 0.0f, 0.0f);
            v = vec4(d.x - a.x, d.y - a.y, 0.0f, 0.0f);
        } else {
            u = vec4(cc.x - a.x, 0.0f, 0.0f, 0.0f);
            v = vec4(0.0f, cc.y - a.y, 0.0f, 0.0f);
        }
        box.origin = vec4(a.x, a.y, 0.0f, 0.0f);
        box.lengthU = hitLength2(u.x, u.y);
        box.lengthV = hitLength2(v.x, v.y);
        box.axisU = box.lengthU > 0.0f ? u * (1.0f / box.lengthU) : u;
        box.axisV = box.lengthV > 0.0f ? v * (1.0f / box.lengthV) : v;
    }
    for (int32_t child : spline->getShapeChildrenByIndex(shape, false))
        if (child != shape)
            box.expandBy(getShapeBoundingBox(child, onPlane, local));
    return box;
}

// ---- Mapping ----

vec4 VPToolSpline::toPixelSpace(Viewport*, const vec4& position, bool onPlane) const
{
    if (eventCanvas) {
        // A surface spline's positions have no one place on a canvas (they map through
        // their triangles' texture coordinates): nowhere.
        matrix toLocal;
        if (!canvasPlaneToLocal(toLocal))
            return vec4(0.0f, 0.0f, 0.0f, 0.0f);
        const vec4 p = toLocal * vec4(position.x, position.y, 0.0f, 1.0f);
        return vec4(p.x, p.y, 0.0f, 1.0f);
    }
    if (!eventViewValid)
        return vec4(0.0f, 0.0f, 0.0f, 0.0f);
    // The hit tests map every point of every shape: the camera's matrices are built once a
    // view, not once a point.
    if (!viewProjectionCached || std::memcmp(&cachedView, &eventView, sizeof(View)) != 0) {
        eventView.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
        eventView.pushViewMatrix();
        rux::Mat::multiply(rux::Mat::getProjection(), rux::Mat::getView(), cachedViewProjection.m);
        const int mode = rux::Mat::getMode();
        rux::Mat::setMode(rux::Mat::VIEW);
        rux::Mat::pop();
        rux::Mat::setMode(rux::Mat::PROJECTION);
        rux::Mat::pop();
        rux::Mat::setMode(mode);
        std::memcpy(&cachedView, &eventView, sizeof(View));
        viewProjectionCached = true;
    }
    vec4 world(position.x, position.y, position.z, 1.0f);
    if (onPlane)
        if (const auto* projected = dynamic_cast<const ProjectedSpline*>(getSpline(nullptr)))
            world = projected->getTransform().mulPoint(vec4(position.x, position.y, 0.0f, 1.0f));
    const float* m = cachedViewProjection.m;
    float c[4];
    for (int r = 0; r < 4; ++r)
        c[r] = m[r] * world.x + m[4 + r] * world.y + m[8 + r] * world.z + m[12 + r] * world.w;
    const float iw = c[3] != 0.0f ? 1.0f / c[3] : 0.0f;
    const float s = eventPixelScale > 0.0f ? eventPixelScale : 1.0f;
    return vec4((c[0] * iw * 0.5f + 0.5f) * float(eventView.width) / s,
                (c[1] * iw * 0.5f + 0.5f) * float(eventView.height) / s, c[2] * iw, c[3]);
}

void VPToolSpline::rayThroughPixel(const vec4& pixel, vec4& origin, vec4& direction) const
{
    origin = eventRayOrigin;
    direction = eventRayDirection;
    // The event's own ray for its pointer; another point's ray from the event's camera.
    if ((pixel.x != pointer.x || pixel.y != pointer.y) && eventViewValid) {
        const float s = eventPixelScale > 0.0f ? eventPixelScale : 1.0f;
        float r[3];
        eventView.unproject(r, pixel.x * s, pixel.y * s);
        const matrix& t = eventView.transform;
        if (eventView.isOrthographic()) {
            origin = vec4(r[0], r[1], r[2], 1.0f);
            direction = vec4(-t[8], -t[9], -t[10], 0.0f);
        } else {
            origin = vec4(t[12], t[13], t[14], 1.0f);
            direction = vec4(r[0], r[1], r[2], 0.0f);
        }
    }
}

bool VPToolSpline::castToSplinePlane(Viewport*, const vec4& pixel, vec4& out) const
{
    if (eventCanvas)
        return canvasToSplinePlane(pixel, out);
    const auto* projected = dynamic_cast<const ProjectedSpline*>(getSpline(nullptr));
    if (!projected)
        return false;
    vec4 origin, direction;
    rayThroughPixel(pixel, origin, direction);
    vec4 hit;
    if (!projected->castToPlane(origin, direction, hit))
        return false;
    out = vec4(hit.x, hit.y, 0.0f, 1.0f);
    return true;
}

// ---- Grid snapping ----

namespace {

// The nearest grid point of the spline's plane: a decal plane's grid spans its rectangle in
// its divisions times subdivisions along the longer side, any other plane has steps of 0.25
// from (-1, -1). Halves round away from the origin.
vec2 nearestPlaneGridPoint(const vec2& point, const SplineBase& spline)
{
    vec2 origin(-1.0f, -1.0f);
    float step = 0.25f;
    if (const auto* projected = dynamic_cast<const ProjectedSpline*>(&spline)) {
        origin = projected->planeExtentMin;
        const vec2 size = projected->planeExtentMax - projected->planeExtentMin;
        const int32_t cells = std::max(1, projected->gridDivisions) * std::max(1, projected->gridSubdivisions);
        step = std::max(size.x, size.y) / float(cells);
    }
    if (!(step > 0.0f) || !std::isfinite(step))
        return point;
    const auto snap = [step](float v, float o) {
        const float q = (v - o) / step;
        return float(int64_t(q + std::copysign(0.49999997f, q))) * step + o;
    };
    return vec2(snap(point.x, origin.x), snap(point.y, origin.y));
}

}  // namespace

VPToolSpline::SnapResult VPToolSpline::snapPlanePoint2D(const vec4& pixel, Viewport* viewport) const
{
    SnapResult result;
    const SplineBase* spline = getSpline(viewport);
    vec4 onPlane;
    // On a canvas only where it shows the plane (not a plain spline's texture).
    if (!spline || spline->getSplineType() == SplineType::Geodesic || (eventCanvas && !useVPForSplinePlane(eventCanvas)) ||
        !castToSplinePlane(viewport, pixel, onPlane))
        return result;
    const vec2 grid = nearestPlaneGridPoint(vec2(onPlane.x, onPlane.y), *spline);
    const vec4 shown = toPixelSpace(viewport, vec4(grid.x, grid.y, 0.0f, 1.0f), true);
    const float distance = hitLength2(shown.x - pixel.x, shown.y - pixel.y);
    if (!shouldSnapToGrid() || !(distance < 9999999.0f))
        return result;
    result.snapped = true;
    result.position = vec4(grid.x, grid.y, 0.0f, 1.0f);
    result.pixel = vec2(shown.x, shown.y);
    result.distance = distance;
    return result;
}

VPToolSpline::SnapResult VPToolSpline::snapBB(BoundingBox box, Viewport* viewport) const
{
    SnapResult result;
    const SplineBase* spline = getSpline(viewport);
    if (!spline)
        return result;
    const vec4 u = box.axisU * box.lengthU, v = box.axisV * box.lengthV;
    const vec4 corners[4] = {box.origin + u + v, box.origin + v, box.origin, box.origin + u};
    const vec4 centre = box.origin + u * 0.5f + v * 0.5f;
    const vec4 centrePixel = toPixelSpace(viewport, vec4(centre.x, centre.y, 0.0f, 1.0f), true);
    // Corners 0 and 2 decide the x shift, 1 and 3 the y shift: each axis takes the corner
    // nearest to a grid line, so the box's nearest side lands on the grid.
    SnapResult axis[2];
    for (int32_t i = 0; i < 4; ++i) {
        const vec4& c = corners[i];
        const vec4 pixel = toPixelSpace(viewport, vec4(c.x, c.y, 0.0f, 1.0f), true);
        const vec2 grid = nearestPlaneGridPoint(vec2(c.x, c.y), *spline);
        const vec4 gridPixel = toPixelSpace(viewport, vec4(grid.x, grid.y, 0.0f, 1.0f), true);
        const int32_t a = i % 2;
        const float pixelShift = a == 0 ? gridPixel.x - pixel.x : gridPixel.y - pixel.y;
        const float gap = std::fabs(pixelShift);
        if (!(gap < axis[a].distance) || !(gap < 99999.0f))
            continue;
        SnapResult& r = axis[a];
        r.snapped = true;
        r.position = vec4(centre.x, centre.y, 0.0f, 1.0f);
        r.pixel = vec2(centrePixel.x, centrePixel.y);
        if (a == 0) {
            r.position.x += grid.x - c.x;
            r.pixel.x += pixelShift;
        } else {
            r.position.y += grid.y - c.y;
            r.pixel.y += pixelShift;
        }
        r.distance = gap;
    }
    if (!axis[1].snapped)
        return axis[0];
    result = axis[1];
    // Without an x snap the centre keeps its own x (the empty x result would put it at 0).
    result.position.x = axis[0].snapped ? axis[0].position.x : centre.x;
    result.distance = std::hypot(axis[0].snapped ? axis[0].distance : 0.0f, axis[1].distance);
    const vec4 shown = toPixelSpace(viewport, result.position, true);
    result.pixel = vec2(shown.x, shown.y);
    return result;
}

// ---- Widgets and features ----

vec4 VPToolSpline::locateShapeWidget(Viewport* viewport, int32_t shape, ShapeRegion region) const
{
    const vec4 none(-1.0f, -1.0f, 0.0f, 0.0f);
    const SplineBase* spline = getSpline(viewport);
    // A canvas that shows the texture has no shape widgets: the texture is no plane the
    // shape could be scaled, turned or rounded in (a surface spline's canvas always shows it).
    if (!spline || !spline->shapeExists(shape) || !shapeWidgetIsAvailable(region) || canvasShowsTexture())
        return none;
    const int32_t corner = int32_t(region) - int32_t(ShapeRegion::BoxCorner0);
    if (corner >= 0 && corner <= 3) {
        const vec4 p = getShapeBoundingBox(shape, false, false).getPoint(corner);
        return vec4(p.x, p.y, 0.0f, 1.0f);
    }
    if (region != ShapeRegion::Centroid && region != ShapeRegion::CornerRound)
        return none;
    if (region == ShapeRegion::CornerRound && spline->getPointsInShape(shape) < 2)
        return none;
    const auto* projected = dynamic_cast<const ProjectedSpline*>(spline);
    // A canvas shows the stored coordinates themselves.
    const bool stored = projected || eventCanvas;
    vec4 centroid;
    uint32_t triangle = 0;
    if (!spline->getShapeCentroid(stored ? SplineSpace::Stored : SplineSpace::World, shape, centroid, triangle))
        return none;
    const vec4 at = stored ? centroid : shapeToWorld(*spline, shape) * vec4(centroid.x, centroid.y, centroid.z, 1.0f);
    return toPixelSpace(viewport, vec4(at.x, at.y, at.z, 1.0f), projected != nullptr);
}

vec4 VPToolSpline::locateCornerRoundWidget(Viewport* viewport, SplineIndex index, float radius) const
{
    const vec4 none(-1.0f, -1.0f, 0.0f, 1.0f);
    const SplineBase* spline = getSpline(viewport);
    if (!spline || (eventCanvas && spline->getSplineType() == SplineType::Geodesic) ||
        !spline->shapeExists(index.shape) || !spline->pointCanBeRounded(index))
        return none;
    const SplineShape v = spline->getVirtualShape(index.shape, false);
    if (index.point < 0 || index.point >= v.size())
        return none;
    // Into the world: a projected spline's plane points by the plane's transform, a surface
    // spline's by its mesh object's matrix (a canvas shows the stored points themselves).
    const auto* projected = dynamic_cast<const ProjectedSpline*>(spline);
    const matrix toWorld = eventCanvas ? matrix() : projected ? projected->getTransform() : shapeToWorld(*spline, index.shape);
    const auto place = [&](const vec4& p) { return toWorld * vec4(p.x, p.y, p.z, 1.0f); };
    const vec4 prev = place(v.getLoopedPoint(index.point - 1).position);
    const vec4 cur = place(v.points[size_t(index.point)].position);
    const vec4 next = place(v.getLoopedPoint(index.point + 1).position);
    const auto unit = [](const vec4& d) {
        const float l = hitLength3(d);
        return l > 0.0f ? vec4(d.x / l, d.y / l, d.z / l, 0.0f) : vec4(d.x, d.y, d.z, 0.0f);
    };
    const vec4 d1 = unit(prev - cur), d2 = unit(next - cur);
    const float theta = std::acos(std::clamp(d1.x * d2.x + d1.y * d2.y + d1.z * d2.z, -0.9f, 0.9f));
    const float s = std::sin(theta * 0.5f);
    const vec4 direction = toWorld.mulVector(spline->UIGetRoundWidgetDirection(index, SplineSpace::Stored));
    // The distance from the corner to the centre of a rounding circle of that radius.
    const float c = radius / s;
    const vec4 p0 = toPixelSpace(viewport, cur, false);
    const vec4 p1 = toPixelSpace(viewport, cur + direction, false);
    if (p0.w <= 0.0f)
        return vec4(-1.0f, -1.0f, 0.0f, p0.w);
    const float dx = p1.x - p0.x, dy = p1.y - p0.y;
    const float length = hitLength2(dx, dy);
    const float k = length > 0.0f ? 1.0f / length : 1.0f;
    // 25 points beyond the circle's centre, along the corner's bisector on the screen.
    return vec4(p0.x + dx * c + dx * k * kCornerWidgetOffset, p0.y + dy * c + dy * k * kCornerWidgetOffset, p0.z,
                p0.w);
}

bool VPToolSpline::ignoreFeature(const SplineSubPoint& sub) const
{
    const SplineBase* spline = getSpline(nullptr);
    if (!spline)
        return false;
    if (mouseHeld && action() == SplineToolAction::Edit && pressedShape >= 0) {
        if (sub.shape == pressedShape)
            return spline->pointNeighborsPoint(SplineIndex{pressedShape, pressedPoint.point}, sub);
        if (spline->getSplineType() == SplineType::Geodesic && spline->shapeExists(sub.shape) &&
            spline->shapeExists(pressedShape) && spline->getShape(sub.shape).meshID != spline->getShape(pressedShape).meshID)
            return true;
        return spline->shapeExists(sub.shape) && spline->getShapeOriginal(sub.shape) == spline->getShapeOriginal(pressedShape);
    }
    return sub.shape >= 0 && sub.shape == createdShape;
}

// ---- Shape hit test ----

VPToolSpline::ShapeRegion VPToolSpline::shapeWidgetAt(Viewport* viewport, int32_t shape, const vec4& pos, bool planar,
                                                      float& distance)
{
    ShapeRegion hit = ShapeRegion::None;
    // (No widgets where the canvas shows the texture, see locateShapeWidget.)
    if (canvasShowsTexture())
        return hit;
    for (int32_t r = int32_t(ShapeRegion::CornerRound); r <= int32_t(ShapeRegion::BoxCorner3); ++r) {
        const ShapeRegion candidate = ShapeRegion(r);
        if (!shapeWidgetIsAvailable(candidate))
            continue;
        float d = 999999.0f;
        if (candidate == ShapeRegion::RotateRing) {
            const BoundingBox box = getShapeBoundingBox(shape, planar, false);
            const vec4 u = box.axisU * box.lengthU, v = box.axisV * box.lengthV;
            const float radius = 0.5f * std::max(hitLength2(u.x + v.x, u.y + v.y), hitLength2(u.x - v.x, u.y - v.y)) + 12.0f;
            const vec4 centre = box.centre();
            d = std::fabs(hitLength3(vec4(pos.x - centre.x, pos.y - centre.y, pos.z, 0.0f)) - radius);
        } else {
            const vec4 w = locateShapeWidget(viewport, shape, candidate);
            if (!(w.w > 0.0f))
                continue;
            d = hitLength3(vec4(w.x - pos.x, w.y - pos.y, w.z - pos.z, 0.0f));
        }
        if (d < std::min(distance, kPickRadius)) {
            distance = d;
            hit = candidate;
        }
    }
    return hit;
}

int32_t VPToolSpline::getShapeAt(const vec4& pos, Viewport* viewport, bool* onPlane, ShapeRegion* region)
{
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline || spline->getShapeCount() == 0)
        return -1;
    // A surface spline's outlines on a canvas are picked where the canvas draws them (its
    // canvas shows the texture, so no widget is in the way).
    if (eventCanvas && spline->getSplineType() == SplineType::Geodesic) {
        const int32_t shape = canvasShapeUnder(pos);
        if (region)
            *region = shape >= 0 ? ShapeRegion::Body : ShapeRegion::None;
        if (onPlane)
            *onPlane = false;
        return shape;
    }
    const PixelSample sample = sampleViewport(viewport, pos);
    auto* projected = dynamic_cast<ProjectedSpline*>(spline);
    // Tested in plane coordinates: a projected spline's, or any planar spline's on a canvas.
    const bool planar = projected || eventCanvas;
    vec4 planePoint;
    if (planar && !castToSplinePlane(viewport, pos, planePoint))
        return -1;

    // One nearest point over the whole spline. Each shape's own nearest outline would do
    // too, but only the nearest outline can win the choice, so the shape that holds it
    // decides alike in one pass instead of one pass a shape.
    SplineSubPoint nearestAny;
    vec4 nearestAnyPos;
    if (planar)
        nearestAnyPos = spline->SplineBase::getNearestPoint(planePoint, nearestAny, false, false, nullptr, false);
    else if (sample.hitObject && spline->getSplineType() == SplineType::Geodesic) {
        // Each shape in its own mesh's frame: the nearest over all of them, in the world.
        float best = 0.0f;
        for (int32_t shape = 0; shape < spline->getShapeCount(); ++shape) {
            if (!spline->shapeIsVisible(shape, true))
                continue;
            // Shapes that cannot hold a nearer point are passed over unsearched.
            if (nearestAny.point >= 0 &&
                !(shapeBoxDistanceInWorld(spline->getShape(shape), shapeToWorld(*spline, shape), sample.position) < best))
                continue;
            SplineSubPoint found;
            const vec4 n = nearestOnShapeInWorld(*spline, shape, sample.position, found, false);
            const float d = hitLength3(n - sample.position);
            if (found.point >= 0 && (nearestAny.point < 0 || d < best)) {
                best = d;
                nearestAny = found;
                nearestAnyPos = n;
            }
        }
    } else if (sample.hitObject)
        nearestAnyPos = spline->getNearestPoint(sample.position, nearestAny, false, false, nullptr, false);

    std::vector<SelectionFitness> candidates;
    const std::vector<int32_t> order = spline->getShapeIndicesInDrawTraversalOrder();
    for (size_t k = 0; k < order.size(); ++k) {
        const int32_t shape = order[k];
        if (!spline->shapeIsVisible(shape, true))
            continue;
        const bool selected = delegate->shapeIsSelected(shape);
        if (selected) {
            float best = 999999.0f;
            const ShapeRegion hit = shapeWidgetAt(viewport, shape, pos, planar, best);
            if (hit != ShapeRegion::None) {
                candidates.push_back({shape, false, false, selected, int32_t(k), best, hit});
                continue;
            }
        }

        const auto ancestorOr = [&](int32_t s) {
            if (selected)
                return s;
            const int32_t ancestor = delegate->getSelectedAncestorOfShape(s);
            return ancestor >= 0 ? ancestor : s;
        };
        if (planar) {
            if (nearestAny.point >= 0 && nearestAny.shape == shape) {
                const float d = pixelDistance(toPixelSpace(viewport, nearestAnyPos, true), pos);
                if (d < kPickRadius) {
                    candidates.push_back({shape, true, false, selected, int32_t(k), d, ShapeRegion::Body});
                    continue;
                }
            }
        } else if (nearestAny.point >= 0) {
            const float d = pixelDistance(toPixelSpace(viewport, nearestAnyPos, false), pos);
            const float width = spline->width;
            if (d < kPickRadius || hitLength3(nearestAnyPos - sample.position) <= 0.5f * width) {
                candidates.push_back({ancestorOr(nearestAny.shape), true, false, selected, int32_t(k), d, ShapeRegion::Body});
                continue;
            }
        }
        if (!spline->shapeIsFilled(shape))
            continue;
        const bool inside = projected ? projected->planePointInsideShape(planePoint, shape)
                            : planar  ? spline->pointInsideShape(planePoint, -1, shape)
                                      : (sample.hitObject && spline->pointInsideShape(sample.position, sample.triangle, shape));
        if (inside)
            candidates.push_back({ancestorOr(shape), false, true, selected, int32_t(k), 999999.0f, ShapeRegion::Body});
    }
    if (candidates.empty()) {
        if (region)
            *region = ShapeRegion::None;
        if (onPlane)
            *onPlane = false;
        return -1;
    }
    SelectionFitness choice = candidates.back();
    for (const SelectionFitness& c : candidates) {
        if (c.region != ShapeRegion::Body) {
            if (choice.region == ShapeRegion::Body || c.distance < choice.distance)
                choice = c;
        } else if (c.onOutline && choice.region == ShapeRegion::Body) {
            if (choice.inside || (choice.onOutline && c.distance < choice.distance))
                choice = c;
        }
    }
    if (onPlane)
        *onPlane = planar;
    if (region)
        *region = choice.region;
    return choice.shape;
}

// ---- Point hit test ----

SplineSubPoint VPToolSpline::getPointAt(const vec4& pos, Viewport* viewport, vec4& offset, vec4& snapped, bool* onPlane)
{
    SplineSubPoint result;
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline)
        return result;
    // A surface spline's points on a canvas are picked where the canvas draws them.
    if (eventCanvas && spline->getSplineType() == SplineType::Geodesic) {
        result = canvasPointUnder(pos);
        if (result.point >= 0) {
            offset = vec4(0.0f, 0.0f, 0.0f, 0.0f);
            snapped = pos;
        }
        return result;
    }
    const uint32_t selection = getSelectionMode();
    const uint32_t snap = getSnapMode();
    const PixelSample sample = sampleViewport(viewport, pos);
    auto* projected = dynamic_cast<ProjectedSpline*>(spline);

    float best = kPickRadius;
    // A projected spline's points are tested where they lie on its plane in the scene: its
    // stored plane points carried by the plane's transform (what its plane shape holds,
    // without copying every shape on every move).
    // The other splines' World shape is the stored shape itself (neither overrides
    // `UIGetShape`), read in place for the same reason.
    // A surface spline's points are carried out of their mesh's frame alike.
    const matrix plane = projected ? projected->getTransform() : matrix();
    // (A canvas shows the stored points themselves.)
    const bool carried = !eventCanvas && (projected || spline->getSplineType() == SplineType::Geodesic);
    for (int32_t shape = 0; shape < spline->getShapeCount(); ++shape) {
        if (!spline->shapeIsVisible(shape, true))
            continue;
        const SplineShape& s = spline->getShape(shape);
        const matrix toWorld = projected ? plane : shapeToWorld(*spline, shape);
        for (int32_t i = 0; i < int32_t(s.points.size()); ++i) {
            SplinePoint p = s.points[size_t(i)];
            if (carried) {
                p.position = toWorld * p.position;
                p.inHandle = toWorld.mulVector(p.inHandle);
                p.outHandle = toWorld.mulVector(p.outHandle);
            }
            if (p.position.w == 0.0f)
                continue;
            const vec4 pointPixel = toPixelSpace(viewport, vec4(p.position.x, p.position.y, p.position.z, 1.0f), false);
            // Tools that take whole shapes only find no points at all.
            for (int32_t h = 0; pointEditing && h < 4; ++h) {
                vec4 at = p.position;
                vec4 widget;
                if (h == 3) {
                    // The corner's rounding widget, placed in viewport points already. It
                    // stands kCornerWidgetOffset from its corner: a corner farther than that
                    // plus the best distance cannot have it under the pointer (which spares
                    // locating every corner's widget on every move).
                    if (pointPixel.w > 0.0f &&
                        hitLength2(pointPixel.x - pos.x, pointPixel.y - pos.y) > kCornerWidgetOffset + best + 1.0f)
                        break;
                    if (!roundingAvailable() || !spline->pointCanBeRounded(SplineIndex{shape, i}))
                        break;
                    widget = locateCornerRoundWidget(viewport, SplineIndex{shape, i}, 0.0f);
                    if (widget.x < 0.0f || widget.w <= 0.0f)
                        continue;
                } else if (h > 0) {
                    if (!(selection & SplineFeatureHandles))
                        continue;
                    if (handlesOnlyWhenSelected && !delegate->pointIsSelected(shape, i))
                        continue;
                    const vec4& handle = h == 1 ? p.inHandle : p.outHandle;
                    if (handle.x * handle.x + handle.y * handle.y + handle.z * handle.z < 1e-7f)
                        continue;
                    at = at + handle;
                }
                const SplineSubPoint candidate{i, shape, 0, 0.0f, SplinePointElement(h)};
                if (ignoreFeature(candidate))
                    continue;
                const vec4 pixel = h == 3 ? widget
                                   : h == 0 ? pointPixel
                                            : toPixelSpace(viewport, vec4(at.x, at.y, at.z, 1.0f), false);
                if (pixel.w <= 0.0f)
                    continue;
                const float d = hitLength2(pixel.x - pos.x, pixel.y - pos.y);
                if (d < best) {
                    best = d;
                    result = candidate;
                    offset = vec4(pixel.x - pos.x, pixel.y - pos.y, 0.0f, 0.0f);
                    snapped = (h == 0 && (snap & SplineFeaturePoints)) ? pixel : pos;
                    if (onPlane && (projected || eventCanvas))
                        *onPlane = true;
                }
            }
        }
    }

    // A point (or handle) under the pointer keeps the press: the curve runs through its
    // point, so a segment hit lies within the pick radius of every point, and letting it
    // win made points of the point tool impossible to take (the press took the segment
    // beside the point and the drag pulled the segment's first point to the pointer).
    if ((selection & SplineFeatureSegments) && result.point < 0) {
        for (int32_t shape = 0; shape < spline->getShapeCount(); ++shape) {
            if (!spline->shapeIsVisible(shape, true))
                continue;
            vec4 query;
            if (editOnPlane) {
                if (!castToSplinePlane(viewport, pos, query))
                    continue;
            } else {
                if (!sample.hitObject)
                    continue;
                query = sample.position;
            }
            SplineSubPoint nearest;
            nearest.shape = shape;
            const vec4 n = projected ? spline->SplineBase::getNearestPoint(query, nearest, true, false, nullptr, false)
                                     : nearestOnShapeInWorld(*spline, shape, query, nearest, delegate->shapeIsSelected(shape));
            if (nearest.point < 0)
                continue;
            const vec4 pixel = toPixelSpace(viewport, n, projected != nullptr);
            if (pixel.w <= 0.0f || pixelDistance(pixel, pos) >= kPickRadius || ignoreFeature(nearest))
                continue;
            result = nearest;
            offset = vec4(pixel.x - pos.x, pixel.y - pos.y, 0.0f, 0.0f);
            snapped = (snap & SplineFeatureSegments) ? pixel : pos;
            if (onPlane && projected)
                *onPlane = true;
        }
    }
    return result;
}

// ---- Rectangle selection ----

void VPToolSpline::selectInRect(Viewport* viewport)
{
    SplineDelegate* delegate = getDelegate(viewport);
    SplineBase* spline = delegate ? delegate->getSpline() : nullptr;
    if (!spline)
        return;
    const float x0 = std::min(pressPointer.x, pointer.x), x1 = std::max(pressPointer.x, pointer.x);
    const float y0 = std::min(pressPointer.y, pointer.y), y1 = std::max(pressPointer.y, pointer.y);
    if (!isShiftDown())
        delegate->clearPointSelection();
    const std::unordered_set<int32_t> selectedShapes = delegate->getSelectedShapes(false);
    auto* projected = dynamic_cast<ProjectedSpline*>(spline);
    bool added = false;
    // On a canvas the points are where the canvas shows them.
    if (eventCanvas)
        for (const auto& [index, at] : canvasPointsShown()) {
            if ((!selectedShapes.empty() && !selectedShapes.count(index.shape)) || at.x < x0 || at.x > x1 || at.y < y0 ||
                at.y > y1)
                continue;
            delegate->selectPoint(index.shape, index.point, true, false);
            added = true;
        }
    for (int32_t shape = 0; shape < spline->getShapeCount() && !eventCanvas; ++shape) {
        if (!spline->shapeIsVisible(shape, true) || (!selectedShapes.empty() && !selectedShapes.count(shape)))
            continue;
        SplineShape s = projected ? projected->UIGetPlaneShape(shape) : spline->UIGetShape(shape, SplineSpace::World);
        if (!projected)
            carryShape(s, shapeToWorld(*spline, shape));
        for (int32_t i = 0; i < int32_t(s.points.size()); ++i) {
            const vec4& at = s.points[size_t(i)].position;
            const vec4 pixel = toPixelSpace(viewport, vec4(at.x, at.y, at.z, 1.0f), false);
            if (pixel.w <= 0.0f || pixel.x < x0 || pixel.x > x1 || pixel.y < y0 || pixel.y > y1)
                continue;
            delegate->selectPoint(shape, i, true, false);
            added = true;
        }
    }
    if (!added && !isShiftDown())
        delegate->clearShapeSelection();
}

}  // namespace qorv
