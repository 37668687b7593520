// Rotating and scaling a shape with its children about a pivot of their bounds.

#include "spline/SplineBase.h"

#include <cmath>
#include <unordered_set>

namespace qorv {

namespace {

float splineTransformLength(const vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A zero vector comes back unchanged instead of being divided by its zero length, so a degenerate
// axis stays zero and is caught later, when the basis cannot be inverted.
vec3 splineTransformUnit(const vec3& v)
{
    const float len = splineTransformLength(v);
    return len > 0.0f ? v / len : v;
}

// Zero gives 0, not 1. A zero scale therefore wipes out its basis axis in UITransformShape, which
// ends there without moving points.
float splineTransformSign(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

} // namespace

// Merges the box of a shape with those of its descendants, measured along axisA and axisB. A shape
// that does not exist gives a pair of default vectors.
std::pair<vec4, vec4> SplineBase::getShapeBounds(int32_t shape, SplineSpace space, bool withChildren,
                                                 const vec4& axisA, const vec4& axisB) const
{
    if (!shapeExists(shape))
        return {vec4(), vec4()};
    const auto [lo3, hi3] = UIGetShape(shape, space).getBounds(axisA, axisB);
    vec4 lo(lo3, 0.0f), hi(hi3, 0.0f);
    if (!withChildren)
        return {lo, hi};
    // The shape itself counts as visited from the start, so a child reached twice, or a loop in
    // the hierarchy, is measured once and the walk ends.
    std::unordered_set<int32_t> visited{shape};
    std::vector<int32_t> pending = getShapeChildrenByIndex(shape, true);
    while (!pending.empty()) {
        const int32_t at = pending.back();
        pending.pop_back();
        if (at < 0 || !visited.insert(at).second)
            continue;
        for (int32_t kid : getShapeChildrenByIndex(at, true))
            pending.push_back(kid);
        const auto [clo, chi] = UIGetShape(at, space).getBounds(axisA, axisB);
        // A child whose box is zero in x and y, such as an empty group, is left out. Merged, it
        // would stretch a box of 0.4 to 0.6 into 0 to 0.6 and shift the pivot.
        if (clo.x == 0.0f && clo.y == 0.0f && chi.x == 0.0f && chi.y == 0.0f)
            continue;
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], (&clo.x)[k]);
            hi[k] = std::max(hi[k], (&chi.x)[k]);
        }
    }
    return {lo, hi};
}

// Works from the backed-up points, which are restored first, so angle and axes describe the whole
// change and a repeated call replaces the previous result. The steps are: read the axes, find the
// pivot, build one matrix, apply it to the shape and its children.
void SplineBase::UITransformShape(int32_t shape, float angle, const vec4& axisU, const vec4& axisV, const vec2& pivot)
{
    UIBeginMovePoints();
    restoreBackupPoints();
    vec4 centroid;
    uint32_t triangle = 0;
    if (!shapeExists(shape) || !getShapeCentroid(SplineSpace::Stored, shape, centroid, triangle))
        return;

    vec3 U(1, 0, 0), V(0, 1, 0);
    float sx = 1.0f, sy = 1.0f;
    const vec3 u3(axisU.x, axisU.y, axisU.z), v3(axisV.x, axisV.y, axisV.z);
    if (splineTransformLength(u3) == 0.0f) {
    } else if (splineTransformLength(v3) == 0.0f) {
        // With axisV zero, the x and y of axisU are plain scale factors along x and y: (2, 0.5)
        // doubles the width and halves the height.
        U = vec3(axisU.x, 0, 0);
        V = vec3(0, axisU.y, 0);
        sx = axisU.x;
        sy = axisU.y;
    } else {
        // Directions come from the xy parts, while the signed scales travel in the w components.
        const vec3 uxy = splineTransformUnit(vec3(axisU.x, axisU.y, 0)), vxy = splineTransformUnit(vec3(axisV.x, axisV.y, 0));
        U = uxy * splineTransformLength(u3);
        V = vxy * splineTransformLength(v3);
        sx = axisU.w;
        sy = axisV.w;
    }
    const vec3 unitU = splineTransformUnit(U), unitV = splineTransformUnit(V);
    const vec3 A = unitU * splineTransformSign(sx), B = unitV * splineTransformSign(sy);

    // Axes that lean towards each other are spread to a right angle, symmetrically.
    vec3 U2 = U, V2 = V;
    // Example: U = (1, 0) and V = (0.6, 0.8) become about (0.95, -0.32) and (0.32, 0.95), each
    // turned by the same angle. Axes already at a right angle or leaning apart are kept.
    if (dot(unitU, unitV) > 0.01f) {
        const vec3 n = splineTransformUnit(cross(unitU, unitV));
        vec3 awayFromV = splineTransformUnit(cross(n, unitV));
        if (dot(awayFromV, unitU) < 0.0f)
            awayFromV = -1.0f * awayFromV;
        vec3 awayFromU = splineTransformUnit(cross(n, unitU));
        if (dot(awayFromU, unitV) < 0.0f)
            awayFromU = -1.0f * awayFromU;
        U2 = splineTransformUnit(unitU + awayFromV) * splineTransformLength(U);
        V2 = splineTransformUnit(unitV + awayFromU) * splineTransformLength(V);
    }

    const auto [lo, hi] = getShapeBounds(shape, SplineSpace::Stored, true, vec4(A, 0.0f), vec4(B, 0.0f));
    // Maps a pivot from -1..1 to 0..1 across the box. With bounds 2 to 6, -1 gives 2, 0 gives 4
    // and 1 gives 6.
    const float kx = pivot.x * 0.5f + 0.5f, ky = pivot.y * 0.5f + 0.5f;
    const float a = (1 - kx) * lo.x + kx * hi.x, b = (1 - ky) * lo.y + ky * hi.y;
    const vec3 P = A * a + B * b;

    const vec3 c0 = splineTransformUnit(U2) * splineTransformSign(sx);
    const vec3 c1 = splineTransformUnit(V2) * splineTransformSign(sy);
    const vec3 c2 = splineTransformUnit(cross(c0, c1));
    const matrix basis(c0.x, c0.y, c0.z, 0, c1.x, c1.y, c1.z, 0, c2.x, c2.y, c2.z, 0, 0, 0, 0, 1);
    matrix inverse = basis;
    // A zero scale leaves no basis to undo: the shapes stay as they were.
    if (!inverse.invertAffine() && !inverse.invert())
        return;
    matrix m;
    // Read from the bottom up for a point: move the pivot to the origin, enter the axis basis,
    // rotate, scale, leave the basis, move back. Another order would scale along the wrong axes or
    // let the pivot drift.
    m.translate(P.x, P.y, P.z);
    m = m.mul44(basis);
    m.scale(vec3(sx, sy, 1));
    m.rotate(angle, 2);
    m = m.mul44(inverse);
    m.translate(-P.x, -P.y, -P.z);

    std::unordered_set<int32_t> visited;
    std::vector<int32_t> pending{shape};
    while (!pending.empty()) {
        const int32_t at = pending.back();
        pending.pop_back();
        if (at < 0 || !visited.insert(at).second)
            continue;
        for (SplinePoint& p : shapes[size_t(at)].points) {
            p.position = m * p.position;
            p.inHandle = m * p.inHandle;
            p.outHandle = m * p.outHandle;
            p.normal = m * p.normal;
        }
        for (int32_t kid : getShapeChildrenByIndex(at, false))
            pending.push_back(kid);
    }
    // The walk wrote straight into the given shape, which may be an instance, so its source is
    // brought in line before the change is announced.
    syncShapeFromInstance(shape);
    shapesChanged();
}

} // namespace qorv
