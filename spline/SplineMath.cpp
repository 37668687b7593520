/*
 * Evaluates one cubic segment between two spline points and counts how often a ray crosses it.
 * Handles are stored relative to their point, so the evaluators first turn the pair into four
 * absolute control points and hand these to GeomUtil. The crossing count takes such control points
 * directly and solves the cubic in y.
 */
#include "spline/SplineMath.h"

#include "geometry/GeomUtil.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// std::pow gives NaN for a negative base with a fractional exponent, so the root is taken of the
// magnitude and the sign put back: -8 gives -2.
float splineMathCbrt(float x)
{
    const float r = std::pow(std::fabs(x), 0.33333334f);
    return x < 0.0f ? -r : r;
}

} // namespace

void SplineMath::controlPoints(const SplinePoint& a, const SplinePoint& b, vec4* out)
{
    out[0] = a.position;
    out[1] = a.position + a.outHandle;
    out[2] = b.position + b.inHandle;
    out[3] = b.position;
}

vec4 SplineMath::bezier(float t, const SplinePoint& a, const SplinePoint& b)
{
    vec4 c[4];
    controlPoints(a, b, c);
    return GeomUtil::bezier(t, c);
}

vec4 SplineMath::bezierDerivative(float t, const SplinePoint& a, const SplinePoint& b)
{
    vec4 c[4];
    controlPoints(a, b, c);
    vec4 d = GeomUtil::bezierDerivative(t, c);
    d.w = 0.0f;
    return d;
}

// Handles are measured from the position held at the time of the call, so to set a whole point set
// Point first; moving it later carries both handles along.
void SplineMath::setPointElement(SplinePointElement element, SplinePoint& point, const vec4& value)
{
    switch (element) {
    case SplinePointElement::Point: point.position = value; break;
    case SplinePointElement::InHandle: point.inHandle = value - point.position; break;
    case SplinePointElement::OutHandle: point.outHandle = value - point.position; break;
    default: break;
    }
}

int SplineMath::countRayCrossings(const vec4& q, const vec4* p)
{
    const float y0 = p[0].y - q.y, y1 = p[1].y - q.y, y2 = p[2].y - q.y, y3 = p[3].y - q.y;
    if (std::min({y0, y1, y2, y3}) > -1e-7f || std::max({y0, y1, y2, y3}) < 1e-7f)
        return 0;
    const float a = -y0 + 3 * y1 - 3 * y2 + y3, b = 3 * y0 - 6 * y1 + 3 * y2, c = -3 * y0 + 3 * y1, d = y0;
    float roots[3];
    int count = 0;
    if (std::fabs(a) < 1e-7f) {
        const float disc = c * c - 4 * b * d;
        if (disc >= 0.0f) {
            roots[count++] = (std::sqrt(disc) - c) * 0.5f / b;
            roots[count++] = (-std::sqrt(disc) - c) * 0.5f / b;
        }
    } else {
        const float B = b / a, C = c / a, D = d / a;
        const float qq = (2 * B * B * B - 9 * B * C + 27 * D) / 27.0f;
        const float pp = (3 * C - B * B) / 3.0f;
        const float disc = (qq / 2) * (qq / 2) + (pp / 3) * (pp / 3) * (pp / 3);
        const float shift = -B / 3.0f;
        // Three real roots, by the cosine form. For y values -1, -1, 1, 1 about q: B = -1.5, C =
        // 0, D = 0.25, so r = 0.125, m = 1, shift = 0.5 and the roots are 1.37, -0.37 and 0.5, of
        // which the range test below keeps the last.
        if (disc < 0.0f) {
            const float r = std::sqrt(-pp * pp * pp / 27.0f);
            const float phi = std::acos(std::clamp(-qq / (2 * r), -1.0f, 1.0f));
            const float m = r > 0.0f ? 2 * splineMathCbrt(r) : 0.0f;
            roots[count++] = m * std::cos(phi / 3) + shift;
            roots[count++] = m * std::cos((phi + 6.28318f) / 3) + shift;
            roots[count++] = m * std::cos((phi + 12.56636f) / 3) + shift;
        } else if (disc == 0.0f) {
            const float s = splineMathCbrt(-qq / 2);
            roots[count++] = 2 * s + shift;
            roots[count++] = -s + shift;
        } else {
            const float sq = std::sqrt(disc);
            roots[count++] = shift + splineMathCbrt(sq - qq / 2) - splineMathCbrt(sq + qq / 2);
        }
    }
    int crossings = 0;
    for (int i = 0; i < count; ++i) {
        const float t = roots[i];
        if (t > -1e-7f && t < 1.0000001f && GeomUtil::bezier(t, p).x > q.x)
            ++crossings;
    }
    return crossings;
}

} // namespace qorv
