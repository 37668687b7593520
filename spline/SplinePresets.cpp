// Shape presets stretched into a drag and stamped as new shapes.

#include "spline/SplineBase.h"

#include <cmath>

namespace qorv {

namespace {

float splinePresetSign(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

// The linear part (x and y axis images) and translation in the xy plane.
matrix splinePresetMatrix(float xx, float xy, float yx, float yy, float tx, float ty)
{
    matrix m;
    m[0] = xx;
    m[1] = xy;
    m[4] = yx;
    m[5] = yy;
    m[12] = tx;
    m[13] = ty;
    return m;
}

} // namespace

// Edits the preset in place, and the order matters: centre it, bring it to a 2 by 2 box for a free
// Fit, then let the drag (w, h) set size and place relative to the drag's start.
void SplineBase::stretchShape(PackedShape& preset, float w, float h, PackedShape::UnpackMethod method, int32_t flags)
{
    const bool fromCentre = (flags & 1) != 0;
    const bool keep = (flags & 2) != 0;
    const auto [lo, hi] = preset.getBounds();
    const vec4 size = hi - lo;
    // The later scales and turns act about the origin, so the box centre goes there first: x
    // bounds 2 and 6 move to -2 and 2.
    preset.transform(splinePresetMatrix(1, 0, 0, 1, -(lo.x + hi.x) * 0.5f, -(lo.y + hi.y) * 0.5f));
    if (method == PackedShape::UnpackMethod::Fit && !keep) {
        // A flat axis keeps factor 1, which avoids dividing by zero.
        const float fx = size.x > 0.00001f ? 2.0f / size.x : 1.0f;
        const float fy = size.y > 0.00001f ? 2.0f / size.y : 1.0f;
        preset.transform(splinePresetMatrix(fx, 0, 0, fy, 0, 0));
    }
    matrix m;
    if (method == PackedShape::UnpackMethod::AlongDrag) {
        // Lays the preset's y axis along the drag. With height 4, g is 0.25, so the top at y 2
        // maps to half the drag; the shift by the other half puts it on the drag's end and the
        // bottom on its start.
        const float k = size.y > 0.00001f ? 2.0f / size.y : 1.0f;
        const float g = fromCentre ? k : k * 0.5f;
        m = splinePresetMatrix(h * g, -w * g, w * g, h * g, fromCentre ? 0.0f : w * 0.5f, fromCentre ? 0.0f : h * 0.5f);
    } else if (method == PackedShape::UnpackMethod::Fit && !keep) {
        const float g = fromCentre ? 1.0f : 0.5f;
        // The absolute values keep a negative drag from mirroring the shape, while the signed
        // shift still places it: w -4 gives scale 2 and shift -2, so x runs from -4 to 0.
        m = splinePresetMatrix(std::fabs(w) * g, 0, 0, std::fabs(h) * g, fromCentre ? 0.0f : w * 0.5f,
                               fromCentre ? 0.0f : h * 0.5f);
    } else if (method == PackedShape::UnpackMethod::Fit) {
        // One factor serves both axes: an 8 by 2 drag gives s 4, so a 2 by 2 preset becomes 4 by
        // 4, shifted by 2 to keep a corner on the start.
        const float s = std::sqrt(std::fabs(w * h));
        const float g = fromCentre ? s : s * 0.5f;
        m = splinePresetMatrix(g, 0, 0, g, fromCentre ? 0.0f : splinePresetSign(w) * s * size.x / 4.0f,
                               fromCentre ? 0.0f : splinePresetSign(h) * s * size.y / 4.0f);
    }
    preset.transform(m);
}

int32_t SplineBase::UIUnpackShape(PackedShape preset, const SplinePointParams& start, const SplinePointParams& end,
                                  PackedShape::UnpackMethod method, int32_t flags, const vec4& up, const vec4& right)
{
    // Leaves before the spline is touched.
    if (preset.points.empty())
        return -1;
    restoreBackupPoints();
    SplineShape& made = addShape();
    made.looped = preset.looped;
    const uint64_t uid = made.uid;

    float xLength = std::sqrt(right.x * right.x + right.y * right.y);
    vec4 X(1, 0, 0, 0), Y(0, 1, 0, 0);
    if (xLength >= 0.01f) {
        X = vec4(right.x / xLength, right.y / xLength, 0, 0);
        float yLength = std::sqrt(up.x * up.x + up.y * up.y);
        if (yLength == 0.0f)
            yLength = 1.0f;
        Y = vec4(up.x / yLength, up.y / yLength, 0, 0);
    }
    const vec4 d = end.value - start.value;
    stretchShape(preset, d.x * X.x + d.y * X.y, d.x * Y.x + d.y * Y.y, method, flags);

    vec4 base = start.value, scale = X;
    if (method == PackedShape::UnpackMethod::None) {
        base = end.value;
        scale = X * 0.05f;
    }
    // Multiplies as complex numbers, so the length of scale sizes and its direction turns: with
    // scale (0, 1), (1, 0) becomes (0, 1). No translation is included, so handles can use it too.
    auto turn = [&](const vec4& p) {
        return vec4(p.x * scale.x - p.y * scale.y, p.x * scale.y + p.y * scale.x, 0.0f, 0.0f);
    };
    SplineShape& shape = shapes[size_t(findShapeFromUID(uid))];
    for (const SplinePoint& p : preset.points) {
        SplinePoint q;
        const vec4 offset = turn(p.position);
        q.position = vec4(base.x + offset.x, base.y + offset.y, base.z, base.w);
        q.inHandle = turn(p.inHandle);
        q.outHandle = turn(p.outHandle);
        q.normal = vec4(0, 0, 1, 0);
        shape.points.push_back(q);
    }
    return findShapeFromUID(uid);
}

} // namespace qorv
