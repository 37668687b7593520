/*
 * Turns pointer events from a 3D view or a 2D canvas into edits of a symmetry axis on a projected
 * spline's plane, and draws its handles. Hit tests and drawing carry the axis from the plane to
 * pixels, while an edit carries the pointer back to the plane. Hovering has to come first, because
 * it picks the handle and records the grab offset; a press then takes the hovered handle, and
 * dragging writes to the active slot of the settings. Canvas events are converted from UV to
 * canvas points and then share the same hover and drag code.
 */
#include "spline/tools/VPToolSplineSymmetry2D.h"

#include "geometry/GeomUtil.h"
#include "paint/BrushSymmetrySettings.h"
#include "render/VPDrawParams.h"
#include "scene/History.h"
#include "spline/tools/EffectSpline.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/tools/SplineCanvasMapping.h"
#include "texproject/LayerUtil.h"
#include "viewport/QuickDraw.h"
#include "viewport/VPInputParams.h"
#include "viewport/Viewport.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportCanvasParams.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr float kSymmetry2DPi = 3.14159f;

float symmetry2DLength(const vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

// Looked up afresh on each call, so the result follows the editor's current effect. It is null for
// another kind of effect or spline, and the effect keeps its own reference to the spline.
ProjectedSpline* VPToolSplineSymmetry2D::getPlaneSpline(Viewport* viewport) const
{
    if (!viewport)
        return nullptr;
    auto* effect = dynamic_cast<EffectSpline*>(LayerUtil::getEditorEffect());
    return effect && effect->spline ? dynamic_cast<ProjectedSpline*>(effect->spline.get()) : nullptr;
}

// Goes through the canvas's UV mapping when the viewport is a canvas showing the plane, else
// through the spline's transform and the scene's camera. The default vector returned when neither
// applies carries no failure mark, so callers have to check for a spline and a fitting viewport
// first.
vec4 VPToolSplineSymmetry2D::planeToPixel(Viewport* viewport, const vec4& planePoint) const
{
    const ProjectedSpline* spline = getPlaneSpline(viewport);
    if (spline && splineCanvasShowsPlane(viewport, spline)) {
        const vec4 uv = splineCanvasPlaneToUV(viewport, spline) * vec4(planePoint.x, planePoint.y, 0.0f, 1.0f);
        const vec2 local = splineCanvasUVToLocal(static_cast<ViewportCanvas*>(viewport), uv.x, uv.y);
        return vec4(local.x, local.y, 0.0f, 1.0f);
    }
    const auto* scene = dynamic_cast<const ViewportScene*>(viewport);
    if (!spline || !scene)
        return vec4();
    const vec4 world = spline->getTransform() * vec4(planePoint.x, planePoint.y, 0.0f, 1.0f);
    const vec4 pixel = scene->worldPosToVPPixelCoords(world);
    return vec4(pixel.x, pixel.y, 0.0f, 1.0f);
}

bool VPToolSplineSymmetry2D::pixelToPlane(Viewport* viewport, float x, float y, vec4& planePoint) const
{
    const ProjectedSpline* spline = getPlaneSpline(viewport);
    if (spline && splineCanvasShowsPlane(viewport, spline)) {
        vec2 uv;
        matrix toPlane = splineCanvasPlaneToUV(viewport, spline);
        // Either step can fail, and planePoint is then left as it was. The matrix is inverted in
        // place to lead from UV back to the plane.
        if (!splineCanvasLocalToUV(static_cast<ViewportCanvas*>(viewport), x, y, uv) || !toPlane.invert())
            return false;
        const vec4 p = toPlane * vec4(uv.x, uv.y, 0.0f, 1.0f);
        planePoint = vec4(p.x, p.y, 0.0f, 1.0f);
        return true;
    }
    const auto* scene = dynamic_cast<const ViewportScene*>(viewport);
    if (!spline || !scene)
        return false;
    // Viewport pixels to window coordinates, which the camera rays take.
    float wx = x, wy = y;
    scene->makeWorldSpace(wx, wy);
    // The cast answers in plane coordinates already (taking them through the plane's
    // inverse once more moved the handles away from the pointer).
    vec4 hit;
    if (!spline->castToPlane(scene->screenCoordsToRayOrigin(wx, wy), scene->screenCoordsToRayDirection(wx, wy, true),
                             hit))
        return false;
    planePoint = vec4(hit.x, hit.y, 0.0f, 1.0f);
    return true;
}

bool VPToolSplineSymmetry2D::mouseDown(const VPInputParams& params)
{
    if (params.button != 1)
        return false;
    // The press does not test its own position; it relies on the last hover for both the handle
    // and the grab offset.
    mDragged = mHovered;
    return mDragged != HandleNone;
}

void VPToolSplineSymmetry2D::mouseUp(const VPInputParams&) { mDragged = HandleNone; }

void VPToolSplineSymmetry2D::mouseMove(const VPInputParams& params)
{
    hover(params.viewport, params.x, params.y);
    Viewport::syncCursor();
}

void VPToolSplineSymmetry2D::mouseDrag(const VPInputParams& params) { drag(params.viewport, params.x, params.y); }

int32_t VPToolSplineSymmetry2D::getMouseCursor(Viewport*, float, float)
{
    return mDragged == HandleOrigin || mDragged == HandleLine ? 2 : 0;
}

void VPToolSplineSymmetry2D::setActive(bool active)
{
    VPTool::setActive(active);
    // Cleared before the finish notification, so its receiver finds no handle held.
    mHovered = mDragged = HandleNone;
    if (!active)
        finished(nullptr);
    mLastViewport = nullptr;
}

void VPToolSplineSymmetry2D::hover(Viewport* viewport, float x, float y)
{
    mLastViewport = viewport;
    mGrabOffset = vec4();
    mHovered = HandleNone;
    const BrushSymmetrySettings* s = settings();
    if (!s || !getPlaneSpline(viewport))
        return;
    const vec4 cursor(x, y, 0.0f, 1.0f);
    const vec4 origin = planeToPixel(viewport, s->getAxisOrigin());
    // The origin wins where both lie under the pointer.
    if (symmetry2DLength(origin - cursor) < kOriginReach) {
        mHovered = HandleOrigin;
        // The offset leads from the pointer to the handle, and drag adds it back so the handle
        // does not jump. At 100 pixels per plane unit, an origin at pixel (20, 30) taken at (24,
        // 33) stores (-4, -3); a drag to (54, 13) then aims at (50, 10), plane point (0.5, 0.1).
        mGrabOffset = vec4(origin.x - cursor.x, origin.y - cursor.y, 0.0f, 0.0f);
        return;
    }
    vec4 start, end;
    if (!getAxisStartAndEndPoints(viewport, start, end))
        return;
    float t = 0.0f;
    if (GeomUtil::pointSegmentDistance(cursor, start, end, t) < kLineReach) {
        // t is the fraction along the line of the point closest to the pointer; grabbing there
        // makes the turn start from the angle shown.
        const vec4 nearest = start + (end - start) * t;
        mHovered = HandleLine;
        mGrabOffset = vec4(nearest.x - cursor.x, nearest.y - cursor.y, 0.0f, 0.0f);
    }
}

void VPToolSplineSymmetry2D::drag(Viewport* viewport, float x, float y)
{
    mLastViewport = viewport;
    BrushSymmetrySettings* s = settings();
    if (!s || mDragged == HandleNone || !getPlaneSpline(viewport))
        return;
    vec4 hit;
    if (!pixelToPlane(viewport, x + mGrabOffset.x, y + mGrabOffset.y, hit))
        return;
    const int slot = s->activeSlot();
    SceneTransform& frame = s->attachment[slot];
    if (s->axisPreset[slot] != BrushSymmetrySettings::AxisCustom) {
        // A preset axis ignores the attachment: the first edit turns it into the custom
        // axis of the same frame (origin at the plane's centre), which the edit then moves,
        // so the handles follow the pointer; the widget shows "Custom" on the change.
        const int32_t preset = s->axisPreset[slot];
        frame.components.translation = vec3{0.0f, 0.0f, 0.0f};
        // A quarter turn about z brings the x axis onto y, and -90 degrees about y brings it onto
        // z, so the axis keeps the direction its preset had.
        frame.components.rotation = preset == BrushSymmetrySettings::AxisY   ? vec3{0.0f, 0.0f, 90.0f}
                                    : preset == BrushSymmetrySettings::AxisZ ? vec3{0.0f, -90.0f, 0.0f}
                                                                             : vec3{0.0f, 0.0f, 0.0f};
        s->axisPreset[slot] = BrushSymmetrySettings::AxisCustom;
    }
    if (mDragged == HandleOrigin) {
        frame.components.translation.x = hit.x;
        frame.components.translation.y = hit.y;
    } else {
        const vec4 o = s->getAxisOrigin();
        // The angle is measured from the negative y direction: with the origin at (0.5, 0.1), a
        // hit at (1.5, 0.1) gives atan2(1, 0), or 90 degrees, and one at (0.5, -0.5) gives 0. This
        // matches getAxisStartAndEndPoints, where an axis along x has the line direction (0, -1).
        frame.components.rotation.z = std::atan2(hit.x - o.x, -(hit.y - o.y)) * 180.0f / kSymmetry2DPi;
    }
    // The matrix is rebuilt before the notification, so its receiver sees the edited frame.
    frame.generateMatrix();
    changed(nullptr);
    History::setUndoHint("Modify Spline Symmetry");
}

bool VPToolSplineSymmetry2D::getAxisStartAndEndPoints(Viewport* viewport, vec4& start, vec4& end) const
{
    const ProjectedSpline* spline = getPlaneSpline(viewport);
    const BrushSymmetrySettings* s = settings();
    if (!spline || !s || s->type != BrushSymmetrySettings::Mirror)
        return false;
    const vec4 a = s->getLocalAxis();
    const vec4 o = s->getAxisOrigin();
    const vec4 direction(a.y, -a.x, 0.0f, 0.0f);
    const vec2 lo = spline->planeExtentMin, hi = spline->planeExtentMax;
    const vec4 toOrigin(o.x - lo.x, o.y - lo.y, o.z, 0.0f);
    // The distance to the rectangle's corner is added so that the line still reaches across from
    // an origin outside it. Extents (-2, -1) to (2, 1) with the origin at (0.5, 0.25) give 1.5 * 4
    // + 2.8, about 8.8 plane units each way.
    const float half = 1.5f * std::max(hi.x - lo.x, hi.y - lo.y) + symmetry2DLength(toOrigin);
    vec4 p0 = o - direction * half, p1 = o + direction * half;
    p0.w = p1.w = 1.0f;
    bool clipped = false;
    if (o.x >= lo.x && o.x <= hi.x && o.y >= lo.y && o.y <= hi.y)
        clipped = GeomUtil::clipToRect2D(p0, p1, vec4(lo.x, lo.y, hi.x, hi.y));
    start = planeToPixel(viewport, p0);
    end = planeToPixel(viewport, p1);
    // Lengthened after the mapping, so the 1000 are pixels at whatever zoom. The length test
    // avoids a division by zero when both ends fall on one pixel, as with an axis along the
    // plane's normal.
    if (!clipped) {
        vec4 d = end - start;
        const float l = symmetry2DLength(d);
        if (l > 0.0f) {
            d = d * (1000.0f / l);
            start = start - d;
            end = end + d;
        }
    }
    return true;
}

namespace {

// The canvas point of an event, through the same UV mapping the handles are drawn with;
// false unless the canvas shows the spline's plane.
bool symmetry2DCanvasPoint(const CanvasInputParams& params, const ProjectedSpline* spline, vec2& at)
{
    if (!spline || !splineCanvasShowsPlane(params.viewport, spline))
        return false;
    at = splineCanvasUVToLocal(params.viewport, params.canvasU, params.canvasV);
    return true;
}

}  // namespace

bool VPToolSplineSymmetry2D::canvasMouseDown(const CanvasInputParams& params)
{
    vec2 at;
    if (params.button != 1 || !symmetry2DCanvasPoint(params, getPlaneSpline(params.viewport), at))
        return false;
    // Unlike mouseDown, this press runs hover itself, so the handle is taken at the place pressed
    // without an earlier move.
    hover(params.viewport, at.x, at.y);
    mDragged = mHovered;
    return mDragged != HandleNone;
}

bool VPToolSplineSymmetry2D::canUseVPForSplinePlane(Viewport* viewport) const
{
    // Asks whether the canvas could show the plane, not whether it does: a canvas now showing the
    // texture can pass here while canvasMouseDown still refuses it.
    return splineCanvasCanShowPlane(viewport, getPlaneSpline(viewport));
}

void VPToolSplineSymmetry2D::canvasMouseUp(const CanvasInputParams&) { mDragged = HandleNone; }

void VPToolSplineSymmetry2D::canvasMouseMove(const CanvasInputParams& params)
{
    vec2 at;
    if (symmetry2DCanvasPoint(params, getPlaneSpline(params.viewport), at))
        hover(params.viewport, at.x, at.y);
    else
        mHovered = HandleNone;
}

void VPToolSplineSymmetry2D::canvasMouseDrag(const CanvasInputParams& params)
{
    vec2 at;
    if (symmetry2DCanvasPoint(params, getPlaneSpline(params.viewport), at))
        drag(params.viewport, at.x, at.y);
}

void VPToolSplineSymmetry2D::drawCanvasOverlay(const CanvasDrawParams& params)
{
    if (params.viewport && splineCanvasShowsPlane(params.viewport, getPlaneSpline(params.viewport)))
        drawSymmetryOverlay(params.viewport);
}

void VPToolSplineSymmetry2D::drawOverlay(const VPDrawParams& params) { drawSymmetryOverlay(params.viewport); }

void VPToolSplineSymmetry2D::drawSymmetryOverlay(Viewport* viewport)
{
    const BrushSymmetrySettings* s = settings();
    if (!viewport || !s || !getPlaneSpline(viewport))
        return;
    // The hover highlight belongs to the viewport the pointer last worked in; others draw the
    // handles at normal size.
    const bool here = viewport == mLastViewport;
    QuickDraw draw(QuickDraw::Raster);
    draw.depthMode = 0;
    vec4 start, end;
    const bool line = getAxisStartAndEndPoints(viewport, start, end);
    const vec4 origin = planeToPixel(viewport, s->getAxisOrigin());
    // Dark under light, so the handles read on any ground.
    for (int pass = 0; pass < 2; ++pass) {
        // The dark pass is 2 pixels wider, which leaves a 1-pixel rim on both sides: 6 under 4, or
        // 9 under 7 when hovered. The filled dot gains 1 in radius, 4 under 3.
        const float extra = pass == 0 ? 2.0f : 0.0f;
        draw.color4(pass == 0 ? vec4(0.0f, 0.0f, 0.0f, 1.0f) : vec4(0.7f, 0.7f, 0.7f, 1.0f));
        if (line) {
            draw.lineWidth = (here && mHovered == HandleLine ? 7.0f : 4.0f) + extra;
            draw.begin(QuickDraw::LineStrip);
            draw.vertex(start.x, start.y, 0.0f);
            draw.vertex(end.x, end.y, 0.0f);
            draw.end();
        }
        const bool taken = here && mHovered == HandleOrigin;
        draw.drawXYCircle(origin.x, origin.y, 3.0f + extra * 0.5f, 16, true);
        draw.lineWidth = (taken ? 7.0f : 4.0f) + extra;
        draw.drawXYCircle(origin.x, origin.y, taken ? 12.0f : 8.0f, 32, false);
    }
}

}  // namespace qorv
