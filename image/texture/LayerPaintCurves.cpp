// The centripetal Catmull-Rom curve strokes are walked along: once per sample, and
// prepared once per segment for the walk's many samples.
#include "image/texture/LayerPaintSupport.h"

#include <cmath>

namespace qorv {

namespace {

// Knot spans shorter than this (repeated points) are not divided by.
constexpr float kShortestKnotSpan = 1e-6f;

// The knot span between two points: the square root of their distance over x, y and z.
float knotSpan(const vec4& a, const vec4& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    // The fourth root of the squared distance is the square root of the distance: points 4 apart
    // give 16 and a span of 2. Points that differ in w alone have a span of 0.
    return std::pow(dx * dx + dy * dy + dz * dz, 0.25f);
}

vec4 xyz(const vec4& v) { return vec4(v.x, v.y, v.z, 0.0f); }

}  // namespace

vec4 LayerPaintSupport::catmullRom(const vec4& p0, const vec4& p1, const vec4& p2, const vec4& p3, float s)
{
    const float d01 = knotSpan(p0, p1), d12 = knotSpan(p1, p2), d23 = knotSpan(p2, p3);
    // Written as negated comparisons so that a NaN span also takes the straight line.
    if (!(d01 > kShortestKnotSpan) || !(d12 > kShortestKnotSpan) || !(d23 > kShortestKnotSpan))
        return xyz(p1 * (1.0f - s) + p2 * s);
    const float t0 = 0.0f, t1 = d01, t2 = t1 + d12, t3 = t2 + d23;
    // Maps s onto the middle knot interval: spans 1, 2 and 1 give t1 = 1 and t2 = 3, so s = 0.5
    // lands on t = 2.
    const float t = t1 + s * (t2 - t1);
    const vec4 a1 = (p0 * (t1 - t) + p1 * (t - t0)) * (1.0f / (t1 - t0));
    const vec4 a2 = (p1 * (t2 - t) + p2 * (t - t1)) * (1.0f / (t2 - t1));
    const vec4 a3 = (p2 * (t3 - t) + p3 * (t - t2)) * (1.0f / (t3 - t2));
    // The second round blends over two spans at once. At t = t1 both a1 and a2 equal p1, so b1 and
    // the final blend do too, which is why the curve passes through p1, and likewise p2 at t2.
    const vec4 b1 = (a1 * (t2 - t) + a2 * (t - t0)) * (1.0f / (t2 - t0));
    const vec4 b2 = (a2 * (t3 - t) + a3 * (t - t1)) * (1.0f / (t3 - t1));
    return xyz((b1 * (t2 - t) + b2 * (t - t1)) * (1.0f / (t2 - t1)));
}

vec4 LayerPaintSupport::fastcat::p0, LayerPaintSupport::fastcat::p1, LayerPaintSupport::fastcat::p2,
    LayerPaintSupport::fastcat::p3;
float LayerPaintSupport::fastcat::t0 = 0.0f, LayerPaintSupport::fastcat::t1 = 0.0f, LayerPaintSupport::fastcat::t2 = 0.0f,
      LayerPaintSupport::fastcat::t3 = 0.0f;
float LayerPaintSupport::fastcat::t10 = 0.0f, LayerPaintSupport::fastcat::t20 = 0.0f,
      LayerPaintSupport::fastcat::t21 = 0.0f, LayerPaintSupport::fastcat::t31 = 0.0f,
      LayerPaintSupport::fastcat::t32 = 0.0f;
vec4 LayerPaintSupport::fastcat::a1, LayerPaintSupport::fastcat::a2, LayerPaintSupport::fastcat::a3,
    LayerPaintSupport::fastcat::b1, LayerPaintSupport::fastcat::b2;
bool LayerPaintSupport::fastcat::validKnot = false;

void LayerPaintSupport::fastcat::prep(const vec4& q0, const vec4& q1, const vec4& q2, const vec4& q3)
{
    // Stored before the spans are judged, because the straight line in sample() still needs p1 and
    // p2.
    p0 = q0, p1 = q1, p2 = q2, p3 = q3;
    const float d01 = knotSpan(p0, p1), d12 = knotSpan(p1, p2), d23 = knotSpan(p2, p3);
    t0 = 0.0f;
    t1 = t0 + d01;
    t2 = t1 + d12;
    t3 = t2 + d23;
    validKnot = d01 > kShortestKnotSpan && d12 > kShortestKnotSpan && d23 > kShortestKnotSpan;
    // The reciprocals keep an earlier segment's values here; sample() tests validKnot before it
    // reads them.
    if (!validKnot)
        return;
    t10 = 1.0f / (t1 - t0);
    t21 = 1.0f / (t2 - t1);
    t32 = 1.0f / (t3 - t2);
    t20 = 1.0f / (t2 - t0);
    t31 = 1.0f / (t3 - t1);
}

void LayerPaintSupport::fastcat::sample(float s, vec4& result)
{
    if (!validKnot) {
        result = p1 * (1.0f - s) + p2 * s;
        return;
    }
    const float t = t1 + s * (t2 - t1);
    a1 = (p0 * (t1 - t) + p1 * (t - t0)) * t10;
    a2 = (p1 * (t2 - t) + p2 * (t - t1)) * t21;
    a3 = (p2 * (t3 - t) + p3 * (t - t2)) * t32;
    b1 = (a1 * (t2 - t) + a2 * (t - t0)) * t20;
    b2 = (a2 * (t3 - t) + a3 * (t - t1)) * t31;
    // t21 serves both a2 and this last blend, so five reciprocals stand in for catmullRom's six
    // divisions. c.w is a mix of the points' w and is not passed on.
    const vec4 c = (b1 * (t2 - t) + b2 * (t - t1)) * t21;
    result.x = c.x;
    result.y = c.y;
    result.z = c.z;
}

}  // namespace qorv
