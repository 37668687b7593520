/*
 * Computes content hashes, wrapped point access, edits of the point order, corner tests and
 * extents for Bezier points, shapes and presets. A point's hash feeds the hash of its shape, and
 * the wrapped index feeds point lookup and the rounding test. Extents are measured by turning each
 * pair of neighbouring points into four control points and passing these to the Bezier helpers.
 * The state shared between calls is two static default points, which stand in for a point of an
 * empty shape.
 */
#include "spline/SplineRecords.h"

#include "core/Hash.h"
#include "geometry/GeomUtil.h"
#include "spline/SplineMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

namespace {

void hashSplineVec4(Hash& h, const vec4& v)
{
    h.mix(v.x).mix(v.y).mix(v.z).mix(v.w);
}

float splineRecordLength3(const vec4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A zero vector comes back as zero instead of being divided by its length, so a dot product with
// it gives 0, not NaN.
vec4 splineRecordDir3(const vec4& v)
{
    const float len = splineRecordLength3(v);
    return len > 0.0f ? vec4(v.x / len, v.y / len, v.z / len, 0.0f) : vec4(v.x, v.y, v.z, 0.0f);
}

float splineRecordDot3(const vec4& a, const vec4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The axis must have unit length or be zero; a zero axis leaves xyz unchanged. For example (4, 2,
// 0) along (1, 0, 0) has d = 4 and leaves (0, 2, 0).
vec4 splineRecordRemoveAlong(const vec4& v, const vec4& axis)
{
    const float d = splineRecordDot3(v, axis);
    return vec4(v.x - axis.x * d, v.y - axis.y * d, v.z - axis.z * d, 0.0f);
}

// Largest xyz length over all sample pairs of the difference with its components along
// the given axes removed; direction receives that difference, normalised.
float splineRecordWidestSpan(const std::vector<vec4>& samples, const vec4* axes, int axisCount, vec4& direction)
{
    float best = 0.0f;
    direction = vec4();
    for (size_t i = 0; i < samples.size(); ++i)
        for (size_t j = i + 1; j < samples.size(); ++j) {
            vec4 d = samples[j] - samples[i];
            d.w = 0.0f;
            for (int a = 0; a < axisCount; ++a)
                d = splineRecordRemoveAlong(d, axes[a]);
            const float len = splineRecordLength3(d);
            // The strict comparison keeps the first of equally long spans. If no pair differs, the
            // result is 0 and direction stays zero.
            if (len > best) {
                best = len;
                direction = splineRecordDir3(d);
            }
        }
    return best;
}

const SplinePoint& splineDefaultPoint()
{
    static const SplinePoint point;
    return point;
}

} // namespace

const char* nameForSplineBoolMode(SplineBooleanMode mode)
{
    switch (mode) {
    case SplineBooleanMode::Normal: return "Normal";
    case SplineBooleanMode::Subtract: return "Subtract";
    case SplineBooleanMode::Intersect: return "Intersect";
    }
    // Reached by a value cast from outside the enumerators, such as 3 or -1.
    return "";
}

// SplineShape::getHash mixes this value for each point, so a change of fields or order here
// changes the shape hashes too.
uint64_t SplinePoint::getHash() const
{
    Hash h;
    hashSplineVec4(h, position);
    hashSplineVec4(h, inHandle);
    hashSplineVec4(h, outHandle);
    hashSplineVec4(h, uv);
    hashSplineVec4(h, normal);
    h.mix(radius).mix(triangle).mix(mirroredHandles).mix(linkedLengths);
    return h.value;
}

void SplinePoint::applyHandleMirroring(bool fromOut, bool invert)
{
    // The two flags cancel when equal: a mirrored point with invert set is left alone, and an
    // unmirrored point with invert set is mirrored for this call.
    if (mirroredHandles == invert)
        return;
    const vec4 source = fromOut ? outHandle : inHandle;
    vec4& other = fromOut ? inHandle : outHandle;
    if (linkedLengths) {
        other = -source;
        return;
    }
    const float keep = splineRecordLength3(other);
    float sourceLength = splineRecordLength3(source);
    // A source without length would divide by zero below. Dividing by 1 instead turns the other
    // handle into zero.
    if (sourceLength == 0.0f)
        sourceLength = 1.0f;
    // Source (3, 4, 0) has length 5; with keep = 10 the other handle becomes (-6, -8, 0).
    other = vec4(-(source.x / sourceLength) * keep, -(source.y / sourceLength) * keep,
                 -(source.z / sourceLength) * keep, -source.w * keep);
}

int32_t SplineShape::wrapIndex(int32_t i) const
{
    const int32_t n = size();
    if (n == 0)
        return -1;
    // In C++ the remainder takes the sign of i, so n is added before the second modulo. With n =
    // 5, -1 gives -1, then 4; 7 gives 2, then 7, then 2.
    return ((i % n) + n) % n;
}

SplinePoint& SplineShape::getLoopedPoint(int32_t i)
{
    static SplinePoint emptyShapePoint;
    if (points.empty()) {
        // The caller may have written through the reference returned earlier, so the shared point
        // is reset on each use.
        emptyShapePoint = SplinePoint();
        return emptyShapePoint;
    }
    return points[size_t(wrapIndex(i))];
}

const SplinePoint& SplineShape::getLoopedPoint(int32_t i) const
{
    return points.empty() ? splineDefaultPoint() : points[size_t(wrapIndex(i))];
}

// Travelling backwards makes each arriving handle a leaving one, hence the swap. The final
// rotation brings the old first point back to the front: 0 1 2 3 becomes 3 2 1 0, then 0 3 2 1. An
// open shape must be rotated once beforehand to end up exactly reversed: 0 1 2, rotated to 2 0 1,
// ends as 2 1 0.
void SplineShape::reverse()
{
    const size_t n = points.size();
    if (n <= 1)
        return;
    std::reverse(points.begin(), points.end());
    for (SplinePoint& p : points)
        std::swap(p.inHandle, p.outHandle);
    rotatePointOrder();
}

void SplineShape::rotatePointOrder()
{
    // The iterator end() - 1 below needs at least one point.
    if (points.empty())
        return;
    std::rotate(points.begin(), points.end() - 1, points.end());
}

bool SplineShape::pointIsHardCorner(int32_t i, bool includeEnds) const
{
    const int32_t n = size();
    if (i < 0 || i >= n)
        return false;
    if (!includeEnds && (i == 0 || i == n - 1))
        return false;
    const SplinePoint& p = points[size_t(i)];
    // This sums squared lengths, so the limit corresponds to a combined handle length of 0.001.
    return splineRecordDot3(p.inHandle, p.inHandle) + splineRecordDot3(p.outHandle, p.outHandle) < 0.000001f;
}

bool SplineShape::pointCanBeRounded(int32_t i) const
{
    const int32_t n = size();
    if (i < 0 || i >= n)
        return false;
    if (!looped && (i == 0 || i == n - 1))
        return false;
    const SplinePoint& prev = getLoopedPoint(i - 1);
    const SplinePoint& next = getLoopedPoint(i + 1);
    // A neighbour's handle facing this corner curves the segment, so the straight line test below
    // would not describe it.
    if (splineRecordLength3(prev.outHandle) != 0.0f || splineRecordLength3(next.inHandle) != 0.0f)
        return true;
    const vec4& here = points[size_t(i)].position;
    const vec4 u = splineRecordDir3(prev.position - here);
    const vec4 v = splineRecordDir3(next.position - here);
    // Both directions point away from the corner, so a straight line gives -1. The limit is a bend
    // of about 8 degrees: 10 degrees gives -0.985 and can be rounded.
    return !(splineRecordDot3(u, v) < -0.99f);
}

// An index before the last point inserts after it, except that point 0 of an open shape yields a
// new first point. The last point, or an index out of range, appends. prepend replaces i with 0,
// so on a looped shape of several points it still gives 1.
int32_t SplineShape::getCreatePointNextIndex(int32_t i, int32_t& previous, bool prepend) const
{
    const int32_t n = size();
    if (n == 0) {
        previous = -1;
        return 0;
    }
    const int32_t d = prepend ? 0 : i;
    if (d >= 0 && d + 1 < n && n > 1) {
        if (d > 0 || looped) {
            previous = d;
            return d + 1;
        }
        previous = 0;
        return 0;
    }
    previous = n - 1;
    return n;
}

int32_t SplineShape::deletePoint(int32_t i)
{
    if (i < 0 || i >= size())
        return -1;
    points.erase(points.begin() + i);
    if (points.empty())
        return -1;
    // After point 0 is erased, index 0 is the former second point.
    return i > 0 ? i - 1 : 0;
}

std::pair<vec3, vec3> SplineShape::getBounds(const vec4& axis1, const vec4& axis2) const
{
    const int32_t n = size();
    if (n < 2)
        return {vec3(-1e-9f, -1e-9f, -1e-9f), vec3(1e-9f, 1e-9f, 1e-9f)};
    const float inf = std::numeric_limits<float>::infinity();
    vec3 lo(inf, inf, inf), hi(-inf, -inf, -inf);
    // An open shape has no closing segment, so the modulo below wraps just for looped shapes.
    const int32_t segments = looped ? n : n - 1;
    for (int32_t s = 0; s < segments; ++s) {
        vec4 c[4], mn, mx;
        SplineMath::controlPoints(points[size_t(s)], points[size_t((s + 1) % n)], c);
        GeomUtil::getBezierBoundingBox(c, mn, mx, axis1, axis2);
        lo = vec3(std::min(lo.x, mn.x), std::min(lo.y, mn.y), std::min(lo.z, mn.z));
        hi = vec3(std::max(hi.x, mx.x), std::max(hi.y, mx.y), std::max(hi.z, mx.z));
    }
    return {lo, hi};
}

vec3 SplineShape::estimateDimensions() const
{
    const size_t n = points.size();
    if (n < 2)
        return vec3(0, 0, 0);
    // Two points are measured by their distance and by the span between the handles of each,
    // largest first; the smallest is dropped. Spans 5, 8 and 0 give (8, 5, 0).
    if (n == 2) {
        float v[3] = {splineRecordLength3(points[1].position - points[0].position),
                      splineRecordLength3(points[0].outHandle - points[0].inHandle),
                      splineRecordLength3(points[1].outHandle - points[1].inHandle)};
        std::sort(v, v + 3, [](float a, float b) { return a > b; });
        return vec3(v[0], v[1], 0.0f);
    }
    std::vector<vec4> samples;
    samples.reserve(n * 3);
    // The pair from the last point back to the first is sampled even when the shape is open.
    for (size_t i = 0; i < n; ++i) {
        vec4 c[4];
        SplineMath::controlPoints(points[i], points[(i + 1) % n], c);
        samples.push_back(c[0]);
        if (!(c[0] == c[1]))
            samples.push_back(GeomUtil::bezier(0.3333f, c));
        if (!(c[2] == c[3]))
            samples.push_back(GeomUtil::bezier(0.66667f, c));
    }
    vec4 axes[2];
    // The calls must run in this order, since each removes the directions found before it. Each
    // writes its direction to the slot just past the axes it reads. A flat 4 by 2 rectangle gives
    // about 4.47, 3.58 (the other diagonal) and 0.
    const float d1 = splineRecordWidestSpan(samples, axes, 0, axes[0]);
    const float d2 = splineRecordWidestSpan(samples, axes, 1, axes[1]);
    vec4 unused;
    const float d3 = splineRecordWidestSpan(samples, axes, 2, unused);
    return vec3(d1, d2, d3);
}

bool SplineShape::hasRounding() const
{
    for (const SplinePoint& p : points)
        if (p.radius != 0.0f)
            return true;
    return false;
}

uint64_t SplineShape::getHash() const
{
    Hash h;
    for (const SplinePoint& p : points)
        h.mix(p.getHash());
    h.mix(looped).mix(filled).mix(mode).mix(visible).mix(meshID).mix(symmetry).mix(flipU);
    for (uint64_t kid : kidsByID)
        h.mix(kid);
    // The flags of a tile are not mixed in, so marking a tile differently keeps the hash.
    for (const SplineTileAssignment& tile : tiles)
        h.mix(tile.id.column).mix(tile.id.row).mix(tile.t);
    h.mix(uid);
    return h.value;
}

std::pair<vec4, vec4> PackedShape::getBounds() const
{
    const size_t n = points.size();
    if (n == 0)
        return {vec4(-1e-9f, -1e-9f, 0, 0), vec4(1e-9f, 1e-9f, 0, 0)};
    vec4 lo(1e9f, 1e9f, 1e9f, 0.0f), hi(-1e9f, -1e9f, -1e9f, 0.0f);
    // n is unsigned; the return for the empty case above keeps n - 1 from wrapping around.
    const size_t segments = looped ? n : n - 1;
    for (size_t s = 0; s < segments; ++s) {
        vec4 c[4], mn, mx;
        SplineMath::controlPoints(points[s], points[(s + 1) % n], c);
        GeomUtil::getBezierBoundingBox(c, mn, mx);
        // The fourth component is left out, so w stays 0 in both corners.
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], mn[k]);
            hi[k] = std::max(hi[k], mx[k]);
        }
    }
    return {lo, hi};
}

void PackedShape::transform(const matrix& m)
{
    for (SplinePoint& p : points) {
        // The stored w is put back after the multiplication, so the matrix changes xyz alone.
        const float w = p.position.w;
        p.position = m.mulPoint(p.position);
        p.position.w = w;
        p.inHandle = m.mulVector(p.inHandle);
        p.outHandle = m.mulVector(p.outHandle);
    }
}

} // namespace qorv
