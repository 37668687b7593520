#include "spline/SplineMath.h"

#include "geometry/GeomUtil.h"

namespace qorv {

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

void SplineMath::setPointElement(SplinePointElement element, SplinePoint& point, const vec4& value)
{
    switch (element) {
    case SplinePointElement::Point: point.position = value; break;
    case SplinePointElement::InHandle: point.inHandle = value - point.position; break;
    case SplinePointElement::OutHandle: point.outHandle = value - point.position; break;
    default: break;
    }
}

} // namespace qorv
