// Geometric questions the tools ask of a UV-space spline.

#include "geometry/GeomUtil.h"
#include "spline/SplineBase.h"
#include "spline/SplineMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace qorv {

namespace {

// The mean position of a shape's points, or of its children's centroids for a group
// (each counted once); a damaged hierarchy cannot make it recurse for ever.
bool splineCentroidOf(const SplineBase& spline, int32_t shape, std::unordered_set<int32_t>& visited, vec4& centroid)
{
    // The visited set is shared by the whole recursion, so a shape reached a second time adds
    // nothing, whether through a cycle or through two parents.
    if (!spline.shapeExists(shape) || !visited.insert(shape).second)
        return false;
    const SplineShape& s = spline.shapes[size_t(shape)];
    vec4 sum;
    // A shape with points of its own is measured by them alone; its children are not looked at.
    if (!s.points.empty()) {
        for (const SplinePoint& p : s.points)
            sum += p.position;
    } else {
        for (int32_t kid : spline.getShapeChildrenByIndex(shape, false)) {
            vec4 c;
            if (splineCentroidOf(spline, kid, visited, c))
                sum += c;
        }
    }
    // sum.w does the counting, which relies on positions having w 1: x values 0, 3 and 6 add up to
    // 9 with w 3, giving 3. A child's centroid again has w 1, so each child weighs the same
    // however many points it has. The negated test also catches NaN and a shape with nothing to
    // average.
    if (!(sum.w > 0.0f))
        return false;
    centroid = sum / sum.w;
    return true;
}

} // namespace

bool SplineBase::pointInsideShape(const vec4& point, int32_t /*unused*/, int32_t shape) const
{
    // The test for no shapes also protects the modulo below from a zero divisor.
    if (shape < 0 || shapes.empty())
        return false;
    // Indices past the end wrap around: with 5 shapes, 7 asks about shape 2.
    shape %= getShapeCount();
    if (!shapeIsFilled(shape))
        return false;
    const SplineShape& s = shapes[size_t(shape)];
    int crossings = 0;
    for (int32_t i = 0; i < s.size(); ++i) {
        vec4 c[4];
        // getLoopedPoint wraps past the last point, so the closing segment is counted as well.
        SplineMath::controlPoints(s.points[size_t(i)], s.getLoopedPoint(i + 1), c);
        crossings += SplineMath::countRayCrossings(point, c);
    }
    // Even-odd rule: three crossings mean inside, two mean outside, so an area the outline
    // encloses twice counts as a hole.
    return crossings % 2 == 1;
}

int32_t SplineBase::getShapeContainingPoint(const vec4& point, uint32_t /*unused*/) const
{
    // Where shapes overlap, the lowest index wins.
    for (int32_t i = 0; i < getShapeCount(); ++i)
        if (pointInsideShape(point, 0, i))
            return i;
    return -1;
}

namespace {

// Distance from the point to the axis-aligned box of the four control points (0 inside);
// NaN coordinates give NaN, which never skips a segment.
float bezierBoxDistance(const vec4& p, const vec4* c)
{
    // Each axis adds only the part outside the box: 3 beyond in x and 4 beyond in y give 5.
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const auto get = [axis](const vec4& v) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); };
        const float lo = std::min(std::min(get(c[0]), get(c[1])), std::min(get(c[2]), get(c[3])));
        const float hi = std::max(std::max(get(c[0]), get(c[1])), std::max(get(c[2]), get(c[3])));
        const float q = get(p);
        const float out = q < lo ? lo - q : (q > hi ? q - hi : (q == q ? 0.0f : q));
        sum += out * out;
    }
    return std::sqrt(sum);
}

}  // namespace

vec4 SplineBase::getNearestPoint(const vec4& point, SplineSubPoint& out, bool onlyThisShape, bool /*unused*/,
                                 vec4* outUV, bool alsoUnrounded) const
{
    // out carries the wanted shape in and the hit out, so the request is saved before the fields
    // are cleared. If nothing is found, the cleared values remain.
    const int32_t requested = out.shape;
    out.point = out.shape = -1;
    out.t = -1.0f;
    float best = 9999999.0f;
    vec4 result;
    for (int pass = 0; pass < (alsoUnrounded ? 2 : 1); ++pass) {
        // The second pass searches the stored points and has to win clearly: with a best of 10, a
        // candidate must be nearer than 9.95. Near ties therefore stay with the modified shape.
        const float factor = pass == 0 ? 1.0f : 0.995f;
        for (int32_t i = 0; i < getShapeCount(); ++i) {
            // A search limited to one shape skips the visibility test below, so a hidden shape can
            // be found that way. A request of -1 then searches all shapes.
            if (onlyThisShape && requested != -1 && i != requested)
                continue;
            if (!onlyThisShape && !shapeIsVisible(i, true))
                continue;
            const SplineShape s = pass == 0 ? getModifiedShape(i) : shapes[size_t(i)];
            const int32_t n = s.size();
            // Four points make three segments, or four when the shape is looped or drawn solid.
            // Testing n first keeps an empty shape from yielding -1.
            const int32_t segments = n < 1 ? 0 : n - 1 + ((s.looped || renderMode == SplineRenderMode::Solid) ? 1 : 0);
            for (int32_t k = 0; k < segments; ++k) {
                vec4 c[4];
                const SplinePoint& end = s.getLoopedPoint(k + 1);
                SplineMath::controlPoints(s.points[size_t(k)], end, c);
                // The curve lies inside its control points' box: a box no nearer than the
                // best so far cannot hold a nearer point, and the search is skipped.
                if (!(bezierBoxDistance(point, c) < factor * best))
                    continue;
                float t = 0.0f;
                const float d = GeomUtil::pointBezierDistance(point, c, t);
                // Written as a negation so that a NaN distance is rejected.
                if (!(d < factor * best))
                    continue;
                best = d;
                result = GeomUtil::bezier(t, c);
                out.t = t;
                out.point = k;
                out.shape = i;
                // A hit at a segment's very end is reported as the start of the next one, so a
                // shared point has one description. The modulo takes the closing segment back to
                // point 0.
                if (t > 0.9999f) {
                    out.t = 0.0f;
                    out.point = (k + 1) % n;
                }
                // kind also tells which list out.point indexes: 0 the stored points, 1 or 2 those
                // of the modified shape.
                out.kind = pass == 1 ? 0 : (end.sourceIndex != -1 ? 2 : 1);
                if (outUV) {
                    SplinePoint at, uv;
                    at.position = result;
                    if (getPointUV(at, uv))
                        *outUV = uv.position;
                }
            }
        }
    }
    return result;
}

bool SplineBase::getShapeCentroid(SplineSpace /*space*/, int32_t shape, vec4& centroid, uint32_t& triangle) const
{
    std::unordered_set<int32_t> visited;
    if (!splineCentroidOf(*this, shape, visited, centroid))
        return false;
    triangle = 0xFFFFFFFFu;
    return true;
}

std::pair<vec3, vec3> SplineBase::getFilledShapeWSBounds(int32_t shape) const
{
    if (!shapeExists(shape))
        return {vec3(-1e9f, -1e9f, -1e9f), vec3(1e9f, 1e9f, 1e9f)};
    return shapes[size_t(shape)].getBounds(vec4(1, 0, 0, 0), vec4(0, 1, 0, 0));
}

bool SplineBase::shapeIntersectsUDIM(int32_t shape, int32_t u, int32_t v) const
{
    // A bad index has the +-1e9 sentinel bounds, which would reach every tile.
    if (!shapeExists(shape))
        return false;
    const auto [lo, hi] = getFilledShapeWSBounds(shape);
    const float inf = std::numeric_limits<float>::infinity();
    if (lo == vec3(inf, inf, inf) && hi == vec3(-inf, -inf, -inf))
        return false;
    // Non-finite bounds reach no tile (and must not be converted to integers).
    for (float f : {lo.x, lo.y, hi.x, hi.y})
        if (!(std::fabs(f) < 2e9f))
            return false;
    // Both ends are inclusive: x from 0.2 to 1.7 reaches tiles 0 and 1, and a bound of exactly 1.0
    // reaches tile 1. The conversions fit because the bounds were held below 2e9, under the
    // int32_t maximum of 2147483647.
    return int32_t(lo.x) <= u && u <= int32_t(hi.x) && int32_t(lo.y) <= v && v <= int32_t(hi.y);
}

// Walks the hierarchy with its own stack instead of recursion and stops at the first hit. The
// visited set ends the walk even if children lead back to a parent.
bool SplineBase::shapeOrChildIntersectsUDIM(int32_t shape, int32_t u, int32_t v) const
{
    std::unordered_set<int32_t> visited;
    std::vector<int32_t> pending{shape};
    while (!pending.empty()) {
        const int32_t at = pending.back();
        pending.pop_back();
        if (at < 0 || !visited.insert(at).second)
            continue;
        if (shapeIntersectsUDIM(at, u, v))
            return true;
        for (int32_t kid : getShapeChildrenByIndex(at, true))
            pending.push_back(kid);
    }
    return false;
}

bool SplineBase::getPointUV(SplineIndex index, SplinePoint& out) const
{
    // The index has to be checked before the subscripts below, which do no checking of their own.
    if (!indexExists({index.point, index.shape, 0, 0.0f, SplinePointElement::Point}))
        return false;
    return getPointUV(shapes[size_t(index.shape)].points[size_t(index.point)], out);
}

} // namespace qorv
