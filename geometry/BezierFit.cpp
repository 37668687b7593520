/*
 * Fits a chain of cubic Bezier segments to a row of points. For each range of points it assigns
 * curve parameters by distance travelled, solves for the two handle lengths along fixed end
 * tangents, and measures the worst squared distance. A near miss is refined by moving the
 * parameters and solving again; a range that still misses is split at its worst point. The
 * parameter array is indexed from the start of the range, while the points keep their indices in
 * the whole row.
 */
#include "geometry/BezierFit.h"
#include "geometry/Vec4Math.h"

#include <cmath>
#include <memory>

namespace qorv {

namespace {

using namespace geom;


} // namespace

// Returns running distance divided by total length, so points at x = 0, 1 and 4 get 0, 0.25 and 1.
// If all points coincide the total is zero and the values are spaced evenly instead. The caller
// owns the array and must free it with delete[].
float* BezierFit::ChordLengthParameterize(const vec4* points, int first, int last)
{
    const int n = last - first + 1;
    float* u = new float[n > 0 ? n : 1];
    u[0] = 0.0f;
    for (int i = 1; i < n; ++i)
        u[i] = u[i - 1] + length3(points[first + i] - points[first + i - 1]);
    const float total = n > 1 ? u[n - 1] : 0.0f;
    for (int i = 1; i < n; ++i)
        u[i] = total > 0.0f ? u[i] / total : (float)i / (float)(n - 1);
    return u;
}

// Least-squares fit with the end points and tangent directions fixed, leaving only the two handle
// lengths unknown. The sums form a 2 by 2 system, solved by determinants. Both tangents must point
// into the curve, since each handle is its end point plus tangent times length.
GeomUtil::BezierCurve BezierFit::GenerateBezier(const vec4* points, int first, int last, const float* u,
                                                const vec4& leftTangent, const vec4& rightTangent)
{
    const vec4 p0 = points[first], p3 = points[last];
    float c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
    for (int i = 0; i <= last - first; ++i) {
        const float t = u[i], s = 1.0f - t;
        const vec4 a0 = leftTangent * (3 * t * s * s), a1 = rightTangent * (3 * t * t * s);
        c00 += dot3(a0, a0);
        c01 += dot3(a0, a1);
        c11 += dot3(a1, a1);
        // What remains of the point once the share of the two fixed ends is taken away; the
        // handles have to account for this.
        const vec4 tmp = points[first + i] - (p0 * (s * s * s + 3 * t * s * s) + p3 * (3 * t * t * s + t * t * t));
        x0 += dot3(a0, tmp);
        x1 += dot3(a1, tmp);
    }
    const float det = c00 * c11 - c01 * c01;
    float alphaL = 0.0f, alphaR = 0.0f;
    if (det != 0.0f) {
        alphaL = (x0 * c11 - x1 * c01) / det;
        alphaR = (c00 * x1 - c01 * x0) / det;
    }
    const float length = length3(p3 - p0);
    // Tiny or negative lengths would make a degenerate or backward handle, so both fall back to a
    // third of the chord. Written as a negated comparison, the test also catches NaN.
    if (!(alphaL >= 1e-6f * length) || !(alphaR >= 1e-6f * length))
        alphaL = alphaR = length / 3.0f;
    return GeomUtil::BezierCurve{{p0, p0 + leftTangent * alphaL, p3 + rightTangent * alphaR, p3}};
}

float BezierFit::ComputeMaxError(const vec4* points, int first, int last, const GeomUtil::BezierCurve& curve,
                                 const float* u, int& splitPoint)
{
    // The middle is a fallback for when no distance compares as larger, as with NaN. For a range
    // of three or more points it lies strictly inside, like any index the loop picks, so both
    // halves of a split are shorter than the range.
    splitPoint = (last - first + 1) / 2 + first;
    float maximum = 0.0f;
    for (int i = first + 1; i < last; ++i) {
        const vec4 d = GeomUtil::bezier(u[i - first], curve.p) - points[i];
        const float distance = dot3(d, d);
        if (distance >= maximum) {
            maximum = distance;
            splitPoint = i;
        }
    }
    return maximum;
}

vec4 BezierFit::BezierII(int degree, const vec4* v, float t)
{
    if (degree == 3)
        return GeomUtil::bezier(t, v);
    vec4 temp[4];
    for (int i = 0; i <= degree && i < 4; ++i)
        temp[i] = v[i];
    // Repeated blending of neighbours, done in place: going upward, temp[i + 1] still holds the
    // previous level's value when it is read.
    for (int level = 1; level <= degree; ++level)
        for (int i = 0; i <= degree - level; ++i)
            temp[i] = temp[i] * (1.0f - t) + temp[i + 1] * t;
    return temp[0];
}

// One Newton step toward the parameter where the offset from the point to the curve is
// perpendicular to the curve's direction, which holds at the nearest point. q1 and q2 are the
// control points of the first and second derivatives. A zero denominator leaves u as it was.
float BezierFit::NewtonRaphsonRootFind(GeomUtil::BezierCurve q, const vec4& point, float u)
{
    vec4 q1[3], q2[2];
    for (int i = 0; i < 3; ++i)
        q1[i] = (q.p[i + 1] - q.p[i]) * 3.0f;
    for (int i = 0; i < 2; ++i)
        q2[i] = (q1[i + 1] - q1[i]) * 2.0f;
    const vec4 qu = BezierII(3, q.p, u) - point;
    const vec4 q1u = BezierII(2, q1, u), q2u = BezierII(1, q2, u);
    const float numerator = dot3(qu, q1u);
    const float denominator = dot3(q1u, q1u) + dot3(qu, q2u);
    return denominator == 0.0f ? u : u - numerator / denominator;
}

void BezierFit::Reparameterize(const vec4* points, int first, int last, float* u, const GeomUtil::BezierCurve& curve)
{
    for (int i = first; i <= last; ++i)
        u[i - first] = NewtonRaphsonRootFind(curve, points[i], u[i - first]);
}

// Points backward, from the next point to the previous one, so it serves as the right tangent of
// the left part and is negated for the right part. The index needs a neighbour on both sides.
vec4 BezierFit::ComputeCenterTangent(const vec4* points, int index)
{
    return normalize3(points[index - 1] - points[index + 1]);
}

std::vector<GeomUtil::BezierCurve> BezierFit::FitCubic(const vec4* points, int first, int last,
                                                       const vec4& leftTangent, const vec4& rightTangent,
                                                       float error)
{
    std::vector<GeomUtil::BezierCurve> result;
    if (!points || last <= first)
        return result;
    struct Range {
        int first, last;
        vec4 left, right;
    };
    // Ranges still to fit; the left part of a split is fitted first, so the
    // segments come out in point order.
    std::vector<Range> work{{first, last, leftTangent, rightTangent}};
    while (!work.empty()) {
        const Range r = work.back();
        work.pop_back();
        if (r.last - r.first == 1) {
            const float d = length3(points[r.last] - points[r.first]) / 3.0f;
            result.push_back(GeomUtil::BezierCurve{
                {points[r.first], points[r.first] + r.left * d, points[r.last] + r.right * d, points[r.last]}});
            continue;
        }
        std::unique_ptr<float[]> u(ChordLengthParameterize(points, r.first, r.last));
        GeomUtil::BezierCurve curve = GenerateBezier(points, r.first, r.last, u.get(), r.left, r.right);
        int split = 0;
        float maximum = ComputeMaxError(points, r.first, r.last, curve, u.get(), split);
        bool fitted = maximum < error;
        // Both values are squared, so the factor 4 means up to twice the tolerance in distance:
        // with a tolerance of 0.1, a miss below 0.2 is worth refining.
        if (!fitted && maximum < 4.0f * error) {
            for (int i = 0; i < 4 && !fitted; ++i) {
                Reparameterize(points, r.first, r.last, u.get(), curve);
                curve = GenerateBezier(points, r.first, r.last, u.get(), r.left, r.right);
                maximum = ComputeMaxError(points, r.first, r.last, curve, u.get(), split);
                fitted = maximum < error;
            }
        }
        if (fitted) {
            result.push_back(curve);
            continue;
        }
        const vec4 centre = ComputeCenterTangent(points, split);
        // Pushed first so that the left part is on top of the stack. Both parts share the split
        // point and opposite tangents, which keeps the joint smooth.
        work.push_back({split, r.last, centre * -1.0f, r.right});
        work.push_back({r.first, split, r.left, centre});
    }
    return result;
}

std::vector<GeomUtil::BezierCurve> GeomUtil::fitBezierToCurve(const vec4* points, int count, float tolerance,
                                                              bool closed)
{
    if (!points || count <= 3)
        return {};
    vec4 left = normalize3(points[1] - points[0]);
    vec4 right = normalize3(points[count - 2] - points[count - 1]);
    if (closed) {
        // Takes the direction across the seam from the points on either side of it, which suits a
        // loop whose last point repeats the first.
        left = normalize3(points[1] - points[count - 2]);
        right = left * -1.0f;
    }
    // Squared to match the squared distances in FitCubic. The comparison there is strict, so a
    // tolerance of 0 accepts no fit and ends with one segment per pair of neighbouring points.
    return BezierFit::FitCubic(points, 0, count - 1, left, right, tolerance * tolerance);
}

} // namespace qorv
