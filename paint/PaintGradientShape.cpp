/*
 * Maps a point to its place along a gradient, and for gradients begun in a viewport first maps
 * world points to 2D on the view plane. GradientViewPlane::init builds the plane's frame and
 * projects the two ends into it; place projects points through that same frame, so all three can
 * go to PaintGradientShape::value as plain vec2s. Call place only after init returned true, as a
 * failed init may leave the frame half written.
 */
#include "paint/PaintGradientShape.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

float gradientDot3(const vec4& a, const vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

vec4 gradientCross3(const vec4& a, const vec4& b)
{
    return vec4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

// The unit vector of `v`'s first three components; false for a zero or non-finite one.
bool gradientUnit(const vec4& v, vec4& out)
{
    const float length = std::sqrt(gradientDot3(v, v));
    // Written as a negated comparison so that a NaN length fails too; `length <= 0` would let it
    // through.
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    out = vec4(v.x / length, v.y / length, v.z / length, 0.0f);
    return true;
}

bool gradientFinite3(const vec4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

float PaintGradientShape::value(const vec2& p, const vec2& start, const vec2& end) const
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return 0.0f;
    float dx = end.x - start.x, dy = end.y - start.y;
    float length = std::sqrt(dx * dx + dy * dy);
    if (!(length >= kShortestLength) || !std::isfinite(length)) {
        dx = 1.0f;
        dy = 0.0f;
        length = kShortestLength;
    } else {
        dx /= length;
        dy /= length;
    }
    const float ox = p.x - start.x, oy = p.y - start.y;
    // With start (0, 0), end (4, 0) and p (2, 1): a = 0.5 and b = -0.25, so Linear gives 0.5,
    // Diamond 0.75 and Knurled 0.5.
    const float a = (ox * dx + oy * dy) / length;
    const float b = (ox * dy - oy * dx) / length;
    float t;
    switch (mode) {
    case Radial: t = std::sqrt(a * a + b * b); break;
    case Reflected: t = std::fabs(a); break;
    case Diamond: t = std::fabs(a) + std::fabs(b); break;
    case Knurled: t = std::max(std::fabs(a), std::fabs(b)); break;
    default: t = a; break;
    }
    if (!std::isfinite(t))
        t = 1.0f;  // a point too far off for floats lies past the end
    float scaled = std::clamp(t, 0.0f, 1.0f) * std::max(scale, 0.0f);
    // Scale 3 at t = 0.5 gives 1.5, less ceil(1.5) - 1 = 1, so 0.5; exactly 2 becomes 1, not 0.
    if (scaled > 1.0f)
        scaled -= std::ceil(scaled) - 1.0f;
    float v = std::clamp(0.5f + (scaled - 0.5f) * intensity, 0.0f, 1.0f);
    // std::clamp hands a NaN back unchanged, so it is caught here, before the inversion.
    if (!std::isfinite(v))
        v = 0.0f;
    return invert ? 1.0f - v : v;
}

bool GradientViewPlane::init(const vec4& startOrigin, const vec4& startDir, const vec4& endOrigin,
                             const vec4& endDir, bool orthographic)
{
    vec4 s, e;
    if (!gradientUnit(startDir, s) || !gradientUnit(endDir, e) || !gradientFinite3(startOrigin) ||
        !gradientFinite3(endOrigin))
        return false;
    mOrthographic = orthographic;
    mOrigin = vec4(startOrigin.x, startOrigin.y, startOrigin.z, 0.0f);
    // Perspective rays leave one eye; their bisector faces the plane both cross.
    if (!gradientUnit(orthographic ? s : s + e, mForward))
        return false;
    // A forward close to the Y axis would make the cross product with Y nearly zero, so X takes
    // over there.
    const vec4 helper = std::fabs(mForward.y) < 0.9f ? vec4(0, 1, 0, 0) : vec4(1, 0, 0, 0);
    if (!gradientUnit(gradientCross3(mForward, helper), mRight))
        return false;
    // Both factors are unit and perpendicular, so this needs no normalising.
    mUp = gradientCross3(mRight, mForward);
    if (orthographic) {
        mStart = vec2(0.0f, 0.0f);
        const vec4 r(endOrigin.x - mOrigin.x, endOrigin.y - mOrigin.y, endOrigin.z - mOrigin.z, 0.0f);
        mEnd = vec2(gradientDot3(r, mRight), gradientDot3(r, mUp));
        return true;
    }
    const float ds = gradientDot3(s, mForward), de = gradientDot3(e, mForward);
    if (!(ds > 0.0f) || !(de > 0.0f))
        return false;
    // Dividing by the depth along forward puts the ray one unit ahead, as place does for points.
    mStart = vec2(gradientDot3(s, mRight) / ds, gradientDot3(s, mUp) / ds);
    mEnd = vec2(gradientDot3(e, mRight) / de, gradientDot3(e, mUp) / de);
    return true;
}

bool GradientViewPlane::place(const vec4& world, vec2& out) const
{
    const vec4 r(world.x - mOrigin.x, world.y - mOrigin.y, world.z - mOrigin.z, 0.0f);
    if (mOrthographic) {
        out = vec2(gradientDot3(r, mRight), gradientDot3(r, mUp));
        return std::isfinite(out.x) && std::isfinite(out.y);
    }
    const float depth = gradientDot3(r, mForward);
    if (!(depth > 1e-12f) || !std::isfinite(depth))
        return false;
    out = vec2(gradientDot3(r, mRight) / depth, gradientDot3(r, mUp) / depth);
    return std::isfinite(out.x) && std::isfinite(out.y);
}

}  // namespace qorv
