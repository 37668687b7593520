// The sketch brush: a freehand drag fitted into a shape as it goes.
#include "spline/tools/VPSplineTools.h"

#include "scene/History.h"
#include "spline/GeodesicSpline.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/tools/SplineCanvasMapping.h"
#include "spline/tools/SplineDelegate.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportScene.h"

#include <cmath>

namespace qorv {

namespace {

// Only x, y and z are compared, so a sample and a stored point at the same place give zero
// whatever their w holds.
float sketchDistance(const vec4& a, const vec4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

VPToolSplineBrush::VPToolSplineBrush() : VPToolSpline(kType, "Spline Brush")
{
    // Without point editing the canvas overlay stops before the points and canvasPointAt finds
    // none, so a sketched shape's points could be neither seen nor picked there.
    pointEditing = true;
    handlesEditable = false;
}

// Switching the tool on and switching it off both drop the samples and end the sketch, so a stroke
// cut short by a tool change cannot carry on into the next one.
void VPToolSplineBrush::setActive(bool active)
{
    VPToolSpline::setActive(active);
    strokeSamples.clear();
    setMode(SplineToolAction::Sketch);
    sketching = false;
}

vec4 VPToolSplineBrush::toSplineSpace(const SplineBase& spline, int32_t shape, const vec4& position) const
{
    // Samples are world positions; a surface shape stores its points in its mesh object's
    // frame.
    if (const auto* surface = dynamic_cast<const GeodesicSpline*>(&spline))
        if (surface->shapeExists(shape)) {
            // A mesh matrix that cannot be inverted falls through to the unchanged position, as
            // does a shape index of -1 before the stroke has made its shape.
            matrix toMesh = surface->getMeshMatrix(shape);
            if (toMesh.invertAffine())
                return toMesh.mulPoint(vec4(position.x, position.y, position.z, 1.0f));
        }
    return position;
}

// Gives the end opposite the one that grows, which is where a drag closes the shape. Continuing
// shape 2 with 5 points from point 4 gives point 0; continuing it from point 0 gives point 4. A
// new sketch grows at its end, so its target is point 0 of createdShape.
SplineIndex VPToolSplineBrush::getCloseShapeIndex(Viewport* viewport) const
{
    const SplineBase* spline = getSpline(viewport);
    if (!spline)
        return SplineIndex{-1, -1};
    if (continueFrom.shape < 0)
        return SplineIndex{createdShape, 0};
    const int32_t count = spline->getPointsInShape(continueFrom.shape);
    return continueFrom.point != 0 ? SplineIndex{continueFrom.shape, 0} : SplineIndex{continueFrom.shape, count - 1};
}

bool VPToolSplineBrush::ignoreFeature(const SplineSubPoint& candidate) const
{
    if (!mouseHeld)
        return VPToolSpline::ignoreFeature(candidate);
    const SplineIndex close = getCloseShapeIndex(nullptr);
    return !(candidate.point == close.point && candidate.shape == close.shape);
}

bool VPToolSplineBrush::VPMouseDown(Viewport* viewport, const vec4& position, int32_t button, bool)
{
    SplineBase* spline = getSpline(viewport);
    if (button != 1 || !spline)
        return false;
    // The hovered point has to be selected before findContinuedShape runs, because that reads the
    // selection to decide which shape the stroke goes on with.
    if (hoveredPoint.point >= 0)
        selectPoint(hoveredPoint, viewport);
    findContinuedShape(viewport, *spline);
    mouseDownBasics(viewport, position, 1);
    // The press must already be in currentParams here, since beginStroke stores it as the stroke's
    // first sample.
    beginStroke(*spline);

    // Twice the world length of a pixel at the press: the fit's tolerance.
    float distance = -1.0f;
    const vec4 pressed = currentParams.value;
    if (dynamic_cast<ViewportScene*>(viewport)) {
        const vec4 offsetPixel(position.x + 1.0f, position.y + 1.0f, 0.0f, 1.0f);
        vec4 onPlane, pressedOnPlaneAt;
        if (editOnPlane && dynamic_cast<ProjectedSpline*>(spline)) {
            if (castToSplinePlane(viewport, offsetPixel, onPlane) && castToSplinePlane(viewport, position, pressedOnPlaneAt))
                distance = sketchDistance(onPlane, pressedOnPlaneAt);
        } else {
            vec4 origin, direction;
            rayThroughPixel(offsetPixel, origin, direction);
            // The neighbouring pixel's ray is followed as far as the pressed point lies from that
            // ray's origin. Dividing by the direction's length lets it be of any length: 10 units
            // along a direction of length 2 is a factor of 5.
            const float along = sketchDistance(pressed, origin);
            const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
            if (length > 0.0f)
                distance = sketchDistance(pressed, origin + direction * (along / length));
        }
        // The neighbour is one pixel away in both x and y, so the measured length is that of a
        // diagonal. A distance of 0.01414 gives a pixel of 0.01 and a tolerance of 0.02. An
        // unmeasured distance stays negative and is replaced below.
        distance = distance / 1.414f * 2.0f;
    } else if (viewport && viewport->isCanvas()) {
        if (!currentParams.submesh && !useVPForSplinePlane(viewport))
            return false;
        for (const vec4& step : {vec4(1, 0, 0, 0), vec4(-1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(0, -1, 0, 0)}) {
            const PixelSample sample = sampleViewport(viewport, position + step);
            if (sample.hitObject) {
                distance = sketchDistance(sample.position, pressed) / 1.414f * 2.0f;
                break;
            }
        }
        if (distance < 0.0f)
            return false;
    } else {
        // With neither a scene nor a canvas there is no pixel to measure, so a fixed tolerance is
        // used.
        distance = 0.0001f;
    }
    pixelScale = distance > 0.0f ? distance : 0.0001f;
    sketching = true;
    return true;
}

void VPToolSplineBrush::VPMouseDrag(Viewport* viewport, const vec4& position, int32_t)
{
    updateInputParams(viewport, position, false, true);
    SplineBase* spline = getSpline(viewport);
    // A stroke that runs off its shape's mesh object onto another takes no samples there.
    if (!spline || (!currentParams.submesh && !editOnPlane) ||
        !spline->UICheckSubmeshIsValid(currentParams.submesh, createdShape))
        return;
    const SplineIndex close = getCloseShapeIndex(viewport);
    // Closing needs the pointer on the opposite end and at least three points in the shape. The
    // existence test also covers the first drags, when createdShape can still be -1.
    const bool closing = hoveredPoint.point == close.point && hoveredPoint.shape == close.shape &&
                         spline->shapeExists(createdShape) && spline->getPointsInShape(createdShape) >= 3;
    // The closing position is kept out of the stroke's own samples; fitStroke adds it to its
    // working copy.
    if (!closing)
        strokeSamples.push_back(currentParams);
    fitStroke(viewport, *spline, closing);
}

void VPToolSplineBrush::findContinuedShape(Viewport* viewport, const SplineBase& spline)
{
    SplineDelegate* delegate = getDelegate(viewport);
    continueFrom = delegate ? delegate->getFirstSelectedPoint() : SplineIndex{-1, -1};
    if (!spline.shapeExists(continueFrom.shape) || spline.shapeIsClosed(continueFrom.shape) ||
        !spline.shapeIsVisible(continueFrom.shape, true))
        continueFrom = SplineIndex{-1, -1};
    // Points that a continued shape already has count as locked from the start. With 8 of them and
    // six left unlocked, lockDownEstablishedPoints first acts when the shape reaches 15 points,
    // because 15 - 6 is the first count above 8.
    pointsLocked = continueFrom.shape >= 0 ? spline.getPointsInShape(continueFrom.shape) : 0;
}

void VPToolSplineBrush::beginStroke(SplineBase& spline)
{
    strokeSamples.assign(1, currentParams);
    spline.UIFinalizeMovePoints();
    spline.UIBeginMovePoints();
}

// Each drag step fits the remaining samples again, so the tail of the shape can still change while
// the locked points stay as they are.
void VPToolSplineBrush::fitStroke(Viewport* viewport, SplineBase& splineRef, bool closing)
{
    SplineBase* spline = &splineRef;
    if (strokeSamples.empty() || !sketching)
        return;
    // Locking comes before the samples are copied: it can shorten strokeSamples and change
    // continueFrom, and the fit below takes both.
    if (createdShape >= 0)
        lockDownEstablishedPoints(viewport);
    const int32_t spaceShape = continueFrom.shape >= 0 ? continueFrom.shape : createdShape;
    std::vector<SplinePointParams> samples = strokeSamples;
    if (closing) {
        samples.push_back(currentParams);
        const SplineShape& made = spline->getShape(createdShape);
        // A stroke growing at the shape's end joins its first point, and one growing at the start
        // joins its last.
        const vec4 join = (continueFrom.point != 0 || made.size() < 2) ? made.points.front().position
                                                                        : made.points.back().position;
        for (size_t i = 0; i < samples.size();) {
            // Samples near the join are left out of the closing fit: at a pixelScale of 0.02,
            // those closer than 0.2. The index moves on only when nothing was erased, because an
            // erase brings the next sample to the same place.
            if (sketchDistance(toSplineSpace(*spline, spaceShape, samples[i].value), join) < 10.0f * pixelScale)
                samples.erase(samples.begin() + std::ptrdiff_t(i));
            else
                ++i;
        }
    }
    const int32_t shape = spline->UIAddShapeFromScribble(samples, pixelScale, continueFrom, closing);
    createdShape = shape;
    // A negative index means that the fit made no shape; the samples stay, so the next drag tries
    // again with more of them.
    if (shape < 0)
        return;
    History::setUndoHint("Spline Sketch");
    if (SplineDelegate* delegate = getDelegate(viewport))
        delegate->selectShape(shape, false, false);
    autonameShape(viewport, shape);
    // Later drags of the same press now return at the top of fitStroke, so a closed shape stays as
    // it is until the release.
    if (closing)
        sketching = false;
}

void VPToolSplineBrush::VPMouseUp(Viewport* viewport)
{
    strokeSamples.clear();
    sketching = false;
    VPToolSpline::VPMouseUp(viewport);
}

bool VPToolSplineBrush::canvasMouseDown(const CanvasInputParams& params)
{
    const LayerRepaint repaint(*this, params.viewport);
    SplineBase* spline = getSpline(params.viewport);
    if (params.button != 1 || !spline || !params.viewport)
        return VPToolSpline::canvasMouseDown(params);
    findContinuedShape(params.viewport, *spline);
    SplinePointParams here;
    // Off every mesh of a surface spline's canvas there is nothing to sketch on: refused.
    if (!canvasNewPointParams(params.viewport, params.canvasU, params.canvasV, here, continueFrom))
        return false;
    // The fit's tolerance: twice the spline length of a canvas pixel at the press, from
    // the first neighbouring pixel that lies on the surface (at an island's edge the one
    // beyond it does not).
    const vec2 local = splineCanvasUVToLocal(params.viewport, params.canvasU, params.canvasV);
    float distance = -1.0f;
    for (const vec2 step : {vec2(1.0f, 0.0f), vec2(-1.0f, 0.0f), vec2(0.0f, 1.0f), vec2(0.0f, -1.0f)}) {
        SplinePointParams beside;
        vec2 uv;
        // The step is made in canvas points and then turned back into a texture coordinate, so it
        // is one canvas unit whatever the zoom.
        if (splineCanvasLocalToUV(params.viewport, local.x + step.x, local.y + step.y, uv) &&
            canvasNewPointParams(params.viewport, uv.x, uv.y, beside, continueFrom)) {
            distance = sketchDistance(beside.value, here.value) / 1.414f * 2.0f;
            break;
        }
    }
    // A lone pixel of surface gives no length to fit by: no sketch starts there.
    if (distance < 0.0f)
        return false;
    pressViewport = params.viewport;
    createdShape = -1;
    mouseHeld = true;
    // The press has to be in currentParams before beginStroke takes its first sample from there.
    currentParams = pressParams = here;
    beginStroke(*spline);
    pixelScale = distance > 0.0f ? distance : 0.0001f;
    sketching = true;
    return true;
}

void VPToolSplineBrush::canvasMouseDrag(const CanvasInputParams& params)
{
    const LayerRepaint repaint(*this, params.viewport);
    SplineBase* spline = getSpline(params.viewport);
    if (!sketching || !spline) {
        VPToolSpline::canvasMouseDrag(params);
        return;
    }
    SplinePointParams here;
    // Where the stroke leaves the texture, or runs onto a mesh object its shape refuses,
    // it takes no samples.
    if (!canvasNewPointParams(params.viewport, params.canvasU, params.canvasV, here, sketchedEnd(*spline)) ||
        !spline->UICheckSubmeshIsValid(here.submesh, createdShape))
        return;
    currentParams = here;
    strokeSamples.push_back(here);
    fitStroke(params.viewport, *spline, false);
}

SplineIndex VPToolSplineBrush::sketchedEnd(const SplineBase& spline) const
{
    if (!spline.shapeExists(createdShape))
        return continueFrom;
    const int32_t count = spline.getPointsInShape(createdShape);
    // The index is worked out from the current point count because continueFrom can hold an index
    // past the last point after a lock-down, and canvasNewPointParams ignores a point that does
    // not exist. A shape of 7 points growing at its end gives point 6.
    return SplineIndex{createdShape, continueFrom.point != 0 ? count - 1 : 0};
}

void VPToolSplineBrush::canvasMouseUp(const CanvasInputParams& params)
{
    const LayerRepaint repaint(*this, params.viewport);
    // The open move is finalized before the samples are cleared, since this condition reads them.
    if (sketching || !strokeSamples.empty())
        if (SplineBase* spline = getSpline(params.viewport))
            spline->UIFinalizeMovePoints();
    strokeSamples.clear();
    sketching = false;
    VPToolSpline::canvasMouseUp(params);
}

void VPToolSplineBrush::lockDownEstablishedPoints(Viewport* viewport)
{
    SplineBase* spline = getSpline(viewport);
    if (!spline || !spline->shapeExists(createdShape))
        return;
    const int32_t count = spline->getPointsInShape(createdShape);
    // The last kUnlockedPoints points stay free to be fitted again: with six of them, a shape of
    // 10 points has 4 to lock. Nothing happens until that number exceeds what is already locked.
    const int32_t n = count - kUnlockedPoints;
    if (n <= pointsLocked)
        return;
    SplineShape copy = spline->getShape(createdShape);
    vec4 anchor;
    if (continueFrom.point != 0) {
        copy.points.resize(size_t(n));
        anchor = copy.points.back().position;
        if (continueFrom.shape < 0)
            continueFrom = SplineIndex{createdShape, 9999};
    } else {
        // The sketch grows at the shape's first point.
        for (int32_t i = 0; i < n - pointsLocked && !copy.points.empty(); ++i)
            copy.points.erase(copy.points.begin());
        if (copy.points.empty())
            return;
        // The cut makes another point the first one; mirroring its out handle keeps the tangent
        // straight through it where the stroke goes on.
        copy.points.front().inHandle = -copy.points.front().outHandle;
        anchor = copy.points.front().position;
    }
    // Samples up to and including the one at the anchor are already covered by locked points. If
    // sample 12 matches, stop is 13 and samples 0 to 12 go; if none matches, the whole list goes.
    size_t stop = 0;
    for (size_t i = 0; i < strokeSamples.size(); ++i)
        if (sketchDistance(toSplineSpace(*spline, createdShape, strokeSamples[i].value), anchor) <= 1e-7f) {
            stop = i + 1;
            break;
        }
    if (stop == 0)
        stop = strokeSamples.size();
    strokeSamples.erase(strokeSamples.begin(), strokeSamples.begin() + std::ptrdiff_t(stop));
    pointsLocked = copy.size();
    // The trimmed shape is written back before the move is finalized and a new one begun, so the
    // next fit starts from the locked points.
    spline->getShape(createdShape) = copy;
    spline->UIFinalizeMovePoints();
    spline->UIBeginMovePoints();
}

}  // namespace qorv
