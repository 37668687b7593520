// Samples between samples: the two-sample blend and the four-sample curve the stroke
// places its dabs on.

#include "core/Hash.h"
#include "core/Quat.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/StrokePoint.h"

#include <cmath>

namespace qorv {

namespace {

vec4 strokeLerp(const vec4& a, const vec4& b, float t) { return a * (1.0f - t) + b * t; }

// One bad component rejects the whole vector. The four-sample constructor relies on this to keep
// its two-sample blend where the curve gives a NaN or an infinity.
bool strokeFinite(const vec4& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

}  // namespace

// Barry and Goldman's pyramid; also the input smoother's curve.
vec4 centripetalCatmullRom(const vec4& p0, const vec4& p1, const vec4& p2, const vec4& p3, float t)
{
    // The curve places x, y and z; w (1 for points, 0 for UVs and directions) goes
    // straight from p1's to p2's.
    vec4 c = LayerPaintSupport::catmullRom(p0, p1, p2, p3, t);
    c.w = p1.w * (1.0f - t) + p2.w * t;
    return c;
}

namespace {

// The comparison is exact: equal frames skip the quaternion round trip and keep their matrix bit
// for bit, while a NaN element makes even identical frames unequal.
bool strokeFramesEqual(const matrix& a, const matrix& b)
{
    for (int i = 0; i < 16; ++i)
        if (a.m[i] != b.m[i])
            return false;
    return true;
}

}  // namespace

// Turns a towards b by the fraction t of the angle between them and blends the lengths linearly.
// From (1, 0, 0) to (0, 2, 0) at t = 0.5 it turns 45 degrees at length 1.5, giving about (1.06,
// 1.06, 0).
vec4 interpolateStrokeDirection(const vec4& a, const vec4& b, float t)
{
    const vec4 linear = strokeLerp(a, b, t);
    const vec3 va(a.x, a.y, a.z);
    const vec3 vb(b.x, b.y, b.z);
    const vec3 c = cross(va, vb);
    const float cl = length(c);
    // The cross product's length is la * lb * sin(angle), so zero, parallel and opposite vectors,
    // which give no usable axis, take the straight blend. The negated test sends a NaN there too.
    if (!(cl >= 0.01f))
        return linear;
    const vec3 k = c / cl;
    const float la = length(va);
    const float lb = length(vb);
    // Rounding can push the cosine of unit vectors slightly past 1, where acos returns NaN.
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, dot(va / la, vb / lb)));
    const float angle = t * std::acos(cosine);
    // Rodrigues' rotation; a is perpendicular to k, so its k component is zero.
    const vec3 rotated = va * std::cos(angle) + cross(k, va) * std::sin(angle);
    const float wanted = (1.0f - t) * la + t * lb;
    const vec3 r = rotated * (wanted / la);
    if (std::isnan(r.x))
        return linear;
    return vec4(r.x, r.y, r.z, linear.w);
}

// Delegating to the copy of b first means that whatever is not blended below keeps b's value.
InputStrokePoint::InputStrokePoint(const InputStrokePoint& a, const InputStrokePoint& b, float t) : InputStrokePoint(b)
{
    dynamics.pressure = (1.0f - t) * a.dynamics.pressure + t * b.dynamics.pressure;
    dynamics.tilt = (1.0f - t) * a.dynamics.tilt + t * b.dynamics.tilt;
    dynamics.fade = (1.0f - t) * a.dynamics.fade + t * b.dynamics.fade;

    const SurfaceContact& ca = a.contact;
    const SurfaceContact& cb = b.contact;
    if (std::fabs(t) < 0.001f || strokeFramesEqual(ca.mat, cb.mat)) {
        contact.mat = ca.mat;
    } else if (std::fabs(t - 1.0f) < 0.001f) {
        contact.mat = cb.mat;
    } else {
        Quat q = Quat::pearlQuat(Quat::fromMatrix(ca.mat), Quat::fromMatrix(cb.mat), t);
        contact.mat = q.asMatrix();
    }
    // The quaternion carries just the rotation, so the origin is blended separately and overwrites
    // the translation whichever branch chose the matrix.
    const vec4 origin = strokeLerp(ca.frameRow(3), cb.frameRow(3), t);
    contact.mat.m[12] = origin.x;
    contact.mat.m[13] = origin.y;
    contact.mat.m[14] = origin.z;

    contact.uv = strokeLerp(ca.uv, cb.uv, t);
    contact.hitPos = strokeLerp(ca.hitPos, cb.hitPos, t);
    contact.normal = interpolateStrokeDirection(ca.normal, cb.normal, t);
    contact.tangent = interpolateStrokeDirection(ca.tangent, cb.tangent, t);
    contact.bitang = interpolateStrokeDirection(ca.bitang, cb.bitang, t);
    contact.faceN = interpolateStrokeDirection(ca.faceN, cb.faceN, t);
    contact.hitRay = interpolateStrokeDirection(ca.hitRay, cb.hitRay, t);
    contact.refNorm = interpolateStrokeDirection(ca.refNorm, cb.refNorm, t);
    // A point between two triangles has no triangle of its own, so the index becomes -1; equal
    // indices stay as copied from b.
    if (ca.triIndex != cb.triIndex)
        contact.triIndex = -1;
}

// p must point at four consecutive samples. The segment runs from p[1] to p[2]; p[0] and p[3] just
// shape the curve.
InputStrokePoint::InputStrokePoint(const InputStrokePoint* p, float t) : InputStrokePoint(p[1], p[2], t)
{
    // Replaces a blended value with the curve's when that is finite; otherwise the blend from the
    // delegated constructor stands.
    auto curve = [&](auto get, auto set) {
        const vec4 c = centripetalCatmullRom(get(p[0]), get(p[1]), get(p[2]), get(p[3]), t);
        if (strokeFinite(c))
            set(c);
    };
    curve([](const InputStrokePoint& s) { return s.contact.frameRow(3); },
          [this](const vec4& c) {
              contact.mat.m[12] = c.x;
              contact.mat.m[13] = c.y;
              contact.mat.m[14] = c.z;
              contact.mat.m[15] = c.w;
          });
    curve([](const InputStrokePoint& s) { return s.contact.hitPos; }, [this](const vec4& c) { contact.hitPos = c; });
    curve([](const InputStrokePoint& s) { return s.contact.uv; }, [this](const vec4& c) { contact.uv = c; });
}

uint64_t InputStrokePoint::getHash() const { return Hash().mix(dynamics.getHash()).mix(contact.getHash()).value; }

}  // namespace qorv
