// Free-hand strokes turned into Bezier points of a new or a continued shape.

#include "geometry/BezierFit.h"
#include "geometry/GeomUtil.h"
#include "spline/SplineBase.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Unit over x, y, z; the fourth component is the plain value.
vec4 splineScribbleUnit(const vec4& v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero-length vector comes back unchanged, so two coincident samples give a zero tangent
    // instead of a division by zero.
    return len > 0.0f ? vec4(v.x / len, v.y / len, v.z / len, v.w) : v;
}

bool splineScribbleHandleSet(const vec4& h)
{
    // Compares the squared length, so a handle shorter than 1e-4 counts as unset and does not
    // steer a tangent.
    return h.x * h.x + h.y * h.y + h.z * h.z > 1e-8f;
}

SplinePoint splineScribblePoint(const vec4& position)
{
    SplinePoint p;
    p.position = position;
    p.normal = vec4(0, 0, 1, 0);
    return p;
}

} // namespace

int32_t SplineBase::UIAddShapeFromScribble(std::vector<SplinePointParams> samples, float tolerance,
                                           SplineIndex continueFrom, bool close)
{
    // Counted before the joined point is added, so a continued stroke goes on with at least five
    // samples.
    if (samples.size() < 4)
        return -1;
    restoreBackupPoints();
    // A missing, empty or closed shape cannot be continued; the stroke then makes a new shape.
    const bool continuing = shapeExists(continueFrom.shape) && !shapes[size_t(continueFrom.shape)].points.empty() &&
                            !shapeIsClosed(continueFrom.shape);
    bool prepend = false;
    if (continuing) {
        const SplineShape& s = shapes[size_t(continueFrom.shape)];
        // Only point 0 continues at the start. Any other index, or a shape with a single point,
        // continues at the end.
        prepend = continueFrom.point == 0 && s.size() > 1;
        const SplinePoint& joined = prepend ? s.points.front() : s.points.back();
        SplinePointParams front = samples.front();
        front.value = joined.position;
        front.triangle = joined.triangle;
        samples.insert(samples.begin(), front);
        // The joined point was put first. Reversing makes the stroke end there, so its points run
        // in the shape's own direction, towards the old start.
        if (prepend)
            std::reverse(samples.begin(), samples.end());
    }
    const size_t n = samples.size();
    std::vector<vec4> positions;
    positions.reserve(n);
    for (const SplinePointParams& p : samples)
        positions.push_back(p.value);
    vec4 t0 = splineScribbleUnit(positions[1] - positions[0]);
    // Points from the end back into the stroke, just as t0 points from the start into it.
    vec4 t1 = splineScribbleUnit(positions[n - 2] - positions[n - 1]);
    if (continuing) {
        const SplineShape& s = shapes[size_t(continueFrom.shape)];
        const vec4 firstOut = s.points.front().outHandle, lastIn = s.points.back().inHandle;
        if (close && n > 2) {
            // The two ends of a closed stroke meet, so they share one line taken across the seam,
            // with t1 the opposite of t0.
            t0 = splineScribbleUnit(positions[1] - positions[n - 2]);
            t1 = -t0;
            // Whichever end was continued, the closing stroke leaves the shape's last point and
            // arrives at its first. A set handle there replaces the sampled direction, negated so
            // the curve passes smoothly through the point.
            if (splineScribbleHandleSet(firstOut))
                t1 = -firstOut;
            if (splineScribbleHandleSet(lastIn))
                t0 = -lastIn;
        } else if (!prepend && splineScribbleHandleSet(lastIn)) {
            t0 = -lastIn;
        } else if (prepend && splineScribbleHandleSet(firstOut)) {
            t1 = -firstOut;
        }
    } else if (close && n > 2) {
        t0 = splineScribbleUnit(positions[1] - positions[n - 2]);
        t1 = -t0;
    }
    const std::vector<vec4> reduced = GeomUtil::cullPoints(positions.data(), uint32_t(n), tolerance);
    if (reduced.size() < 2)
        return -1;
    // The tangents may by now be raw handles of some other length, so they are made unit again.
    const std::vector<GeomUtil::BezierCurve> curves = BezierFit::FitCubic(
        reduced.data(), 0, int(reduced.size()) - 1, splineScribbleUnit(t0), splineScribbleUnit(t1), tolerance * tolerance);
    // Like the exit above, this comes before addShape, so a stroke that cannot be fitted leaves no
    // empty shape behind.
    if (curves.empty())
        return -1;

    uint64_t uid = 0;
    if (!continuing) {
        SplineShape& made = addShape();
        // The new shape gets its start point here, so the append below can treat it like a shape
        // being continued.
        made.points.push_back(splineScribblePoint(curves.front().p[0]));
        uid = made.uid;
    } else {
        uid = shapes[size_t(continueFrom.shape)].uid;
    }
    const int32_t index = findShapeFromUID(uid);
    SplineShape& shape = shapes[size_t(index)];
    // The points the curves make, starting at the first curve's start.
    std::vector<SplinePoint> built{splineScribblePoint(curves.front().p[0])};
    for (const GeomUtil::BezierCurve& c : curves) {
        // Handles are stored as offsets from their own point, while the curve holds absolute
        // control points.
        built.back().outHandle = c.p[1] - c.p[0];
        SplinePoint p = splineScribblePoint(c.p[3]);
        p.inHandle = c.p[2] - c.p[3];
        built.push_back(p);
    }
    if (prepend) {
        shape.points.front().inHandle = built.back().inHandle;
        // The last built point coincides with the shape's first, so it only hands over its handle.
        // Three curves build four points, of which three are inserted.
        shape.points.insert(shape.points.begin(), built.begin(), built.end() - 1);
    } else {
        shape.points.back().outHandle = built.front().outHandle;
        shape.points.insert(shape.points.end(), built.begin() + 1, built.end());
    }
    if (close && shape.size() > 1) {
        if (prepend) {
            shape.points.back().outHandle = shape.points.front().outHandle;
            shape.points.erase(shape.points.begin());
        } else {
            // The end of the stroke folds into the first point, which takes its handle; the looped
            // flag then supplies the closing segment. Four points in a row become three points
            // with three segments.
            shape.points.front().inHandle = shape.points.back().inHandle;
            shape.points.pop_back();
        }
        setShapeLooped(index, true);
    }
    if (continuing)
        syncShapeFromInstance(index);
    return index;
}

} // namespace qorv
