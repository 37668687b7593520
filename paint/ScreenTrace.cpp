/*
 * Writes the frame rows of a contact for a brush in Screen projection, either an identity turn
 * placed at the pointer or axes built from the picking ray by two cross products.
 */
#include "paint/ScreenTrace.h"

#include "paint/StrokePoint.h"

#include <cmath>

namespace qorv {

namespace {

vec4 screenTraceUnit(const vec4& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Scaling by 1 when the length is zero or not finite avoids a division that would spread NaN
    // through the frame.
    const float k = length > 0.0f && std::isfinite(length) ? 1.0f / length : 1.0f;
    return vec4(v.x * k, v.y * k, v.z * k, 0.0f);
}

vec4 screenTraceCross(const vec4& a, const vec4& b)
{
    return vec4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

}  // namespace

void screenTraceFrame(SurfaceContact& contact, float x, float y, float width, float height, const vec4& rayDirection,
                      const vec4& cameraRight, bool screenSized)
{
    if (screenSized) {
        float nx = width > 0.0f ? x / width * 2.0f - 1.0f : 0.0f;
        if (height > 0.0f)
            nx *= width / height;
        const float ny = height > 0.0f ? y / height * 2.0f - 1.0f : 0.0f;
        contact.setFrameRow(0, vec4(1, 0, 0, 0));
        contact.setFrameRow(1, vec4(0, 1, 0, 0));
        contact.setFrameRow(2, vec4(0, 0, 1, 0));
        contact.setFrameRow(3, vec4(std::isfinite(nx) ? nx : 0.0f, std::isfinite(ny) ? ny : 0.0f, 0.0f, 1.0f));
        return;
    }
    const vec4 n = screenTraceUnit(vec4(-rayDirection.x, -rayDirection.y, -rayDirection.z, 0.0f));
    const vec4 v = screenTraceUnit(screenTraceCross(n, cameraRight));
    // v is already perpendicular to n, so u completes a right-angled frame even when cameraRight
    // leans towards the ray.
    const vec4 u = screenTraceUnit(screenTraceCross(v, n));
    contact.setFrameRow(0, u);
    contact.setFrameRow(1, v);
    // Row 3 is not written on this path, which is how the cast's origin survives.
    contact.setFrameRow(2, vec4(n.x, n.y, n.z, -rayDirection.w));
}

}  // namespace qorv
