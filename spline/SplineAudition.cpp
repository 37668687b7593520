// The live preview of the next point: the curve that adding the point (or closing the
// shape) would draw, computed on the shape and put back, so the spline is left as it was.

#include "spline/SplineBase.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

float largestAxisDistance(const vec4& a, const vec4& b)
{
    return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
}

// Whether segment k of `after` is drawn as some segment of `before` already is: ends and
// the handles between them within 5% of that segment's chord.
bool segmentUnchanged(const SplineShape& after, int32_t k, const SplineShape& before, bool looped)
{
    const SplinePoint& a0 = after.getLoopedPoint(k);
    const SplinePoint& a1 = after.getLoopedPoint(k + 1);
    const int32_t count = before.size() - (looped ? 0 : 1);
    for (int32_t j = 0; j < count; ++j) {
        const SplinePoint& b0 = before.getLoopedPoint(j);
        const SplinePoint& b1 = before.getLoopedPoint(j + 1);
        const vec4 chord = b1.position - b0.position;
        const float limit = 0.05f * std::sqrt(chord.x * chord.x + chord.y * chord.y + chord.z * chord.z);
        const float d = std::max({largestAxisDistance(a0.position, b0.position),
                                  largestAxisDistance(a1.position, b1.position),
                                  largestAxisDistance(a0.outHandle, b0.outHandle),
                                  largestAxisDistance(a1.inHandle, b1.inHandle)});
        if (d <= limit)
            return true;
    }
    return false;
}

}  // namespace

DSpline::Path SplineBase::UIAuditionPoint(const SplinePointParams& params, float autoHandles, bool close,
                                          SplineSpace space)
{
    DSpline::Path out;
    if (!indexExists({params.point, params.shape, 0, 0.0f, SplinePointElement::Point}))
        return out;
    const int32_t shape = params.shape;
    SplineShape& s = shapes[size_t(shape)];
    const SplineShape kept = s;
    SplineShape before = getModifiedShape(s, -1, nullptr);
    int32_t previous = -1;
    int32_t at = s.getCreatePointNextIndex(params.point, previous, params.prepend);
    if (at < 0)
        at = s.size() - 1;
    if (close) {
        s.looped = true;
        if (autoHandles != 0.0f) {
            autoPlaceHandles({s.size() - 1, shape, 0, 0.0f, SplinePointElement::Point}, autoHandles);
            autoPlaceHandles({0, shape, 0, 0.0f, SplinePointElement::Point}, autoHandles);
        }
    } else {
        SplinePoint made;
        made.position = params.value;
        made.triangle = params.triangle;
        made.normal = vec4(0.0f, 0.0f, 0.0f, 0.0f);
        s.points.insert(s.points.begin() + at, made);
        // The old rounded shape takes a point at the same place, so that the indices of
        // the two line up and only the segments the new point bends are redrawn.
        at = std::min(at, before.size());
        before.points.insert(before.points.begin() + at, SplinePoint());
        if (autoHandles != 0.0f)
            autoPlaceHandles({at, shape, 0, 0.0f, SplinePointElement::Point}, autoHandles);
    }
    const SplineShape after = getModifiedShape(s, -1, nullptr);
    const bool looped = shapeIsLooped(shape);
    const int32_t m = after.size();

    // The run [start, end) of changed segments; around a loop the walk goes twice so a
    // run across point 0 is found whole.
    int32_t start = 0, end = 0;
    bool inRun = false, seenUnchanged = false, found = false;
    const int32_t last = looped ? 2 * m - 2 : m - 2;
    for (int32_t k = 0; k <= last; ++k) {
        const bool unchanged = segmentUnchanged(after, k, before, looped);
        if (looped && !seenUnchanged) {
            seenUnchanged = unchanged;
            continue;
        }
        if (!unchanged) {
            if (!inRun && !found) {
                start = k;
                inRun = found = true;
            }
            if (inRun)
                end = k + 1;
        } else if (inRun) {
            break;
        }
    }
    // Nothing changed that the walk could tell (closing joins the ends the old shape's
    // last segment already joined): the whole shape, once.
    if (!found) {
        start = 0;
        end = looped ? m : m - 1;
    }
    // A solid shape is filled from its third point on: with two sharp first corners the
    // preview shows the whole triangle, the side already there too.
    if (renderMode == SplineRenderMode::Solid && s.size() == 3 && s.pointIsHardCorner(0, true) &&
        s.pointIsHardCorner(1, true)) {
        start = 0;
        end = 3;
    }
    for (int32_t k = start; k < end; ++k) {
        DSpline::Path piece = generatePath(after.getLoopedPoint(k), after.getLoopedPoint(k + 1), space, shape);
        out.points.insert(out.points.end(), piece.points.begin(), piece.points.end());
    }

    s = kept;
    syncShapeFromInstance(shape);
    return out;
}

}  // namespace qorv
