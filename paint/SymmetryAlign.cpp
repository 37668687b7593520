/*
 * Finds a point, normal and tangent under the cursor and turns them into the frame of a symmetry
 * attachment. A surface pick either averages a patch of pixels or snaps to the polygon under the
 * centre one; its result is in world space and may be unnormalised. The placing step takes such a
 * result, or the axes of an object's pivot, into the tracked frame, squares it up and stores it in
 * the active slot.
 */
#include "paint/SymmetryAlign.h"

#include "paint/UnitVector.h"

#include <cmath>
#include <cstdlib>

namespace qorv {

namespace {

// Pixels either side of the cursor the surface alignment averages over.
constexpr int kSymmetryPatchReach = 4;

SymmetrySurfacePoint symmetryMix(const SymmetrySurfacePoint& a, const SymmetrySurfacePoint& b)
{
    return {(a.position + b.position) * 0.5f, (a.normal + b.normal) * 0.5f, (a.tangent + b.tangent) * 0.5f};
}

}  // namespace

// A tie gives a vector longer than one: (0.7, 0.7, 0.1) becomes (1, 1, 0). symmetryAlignToPosition
// normalises it later.
vec3 symmetryAxisSnap(const vec3& n)
{
    const float a[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
    const float c[3] = {n.x, n.y, n.z};
    float s[3] = {0, 0, 0};
    for (int j = 0; j < 3; ++j)
        if (a[j] >= a[(j + 1) % 3] && a[j] >= a[(j + 2) % 3])
            s[j] = c[j] > 0.0f ? 1.0f : -1.0f;
    return vec3(s[0], s[1], s[2]);
}

SymmetryPolygonSnap symmetryPolygonSnap(const std::vector<SymmetrySurfacePoint>& outline, const vec3& hit)
{
    SymmetryPolygonSnap best;
    const size_t k = outline.size();
    if (k == 0)
        return best;
    // A candidate has to be nearer than this to be chosen at all; if none is, the kind stays None.
    float bestDistance = 999999.0f;
    auto consider = [&](SymmetryPolygonSnap::Kind kind, int index, const SymmetrySurfacePoint& p) {
        const float d = length(p.position - hit);
        // Strictly nearer, so on a tie the earlier candidate stays: corners go first, then the
        // centre, then edge middles.
        if (d < bestDistance) {
            bestDistance = d;
            best.kind = kind;
            best.index = index;
            best.point = p;
        }
    };
    SymmetrySurfacePoint centre;
    for (size_t i = 0; i < k; ++i) {
        consider(SymmetryPolygonSnap::Corner, int(i), outline[i]);
        centre.position = centre.position + outline[i].position;
        centre.normal = centre.normal + outline[i].normal;
        centre.tangent = centre.tangent + outline[i].tangent;
    }
    const float inv = 1.0f / float(k);
    centre = {centre.position * inv, centre.normal * inv, centre.tangent * inv};
    consider(SymmetryPolygonSnap::Centre, int(k), centre);
    for (size_t i = 0; i < k; ++i) {
        const SymmetrySurfacePoint& a = outline[i];
        const SymmetrySurfacePoint& b = outline[(i + 1) % k];
        SymmetrySurfacePoint middle = symmetryMix(a, b);
        // Replaces the averaged tangent with the direction across the edge: for corners (1, 0, 0)
        // and (0, 0, 0) with normal (0, 1, 0) it is (0, 0, 1). Two corners at one position have no
        // such direction, as their difference is zero.
        middle.tangent = paintUnitOrZero(cross(a.position - b.position, middle.normal));
        consider(SymmetryPolygonSnap::EdgeMiddle, int(i), middle);
    }
    return best;
}

bool symmetrySurfaceAlignment(int x, int y, int width, int height, bool polygonMode, const SymmetrySampler& sample,
                              SymmetrySurfacePoint& result, SymmetryPolygonSnap* snap)
{
    SymmetrySurfacePoint sum;
    int n = 0;
    for (int dy = -kSymmetryPatchReach; dy <= kSymmetryPatchReach; ++dy)
        for (int dx = -kSymmetryPatchReach; dx <= kSymmetryPatchReach; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= width || py >= height)
                continue;
            // Only the centre pixel matters in polygon mode.
            if (polygonMode && (dx != 0 || dy != 0))
                continue;
            const SymmetryPixelSample s = sample(px, py);
            if (!s.hit)
                continue;
            if (polygonMode) {
                const SymmetryPolygonSnap chosen = symmetryPolygonSnap(s.outline, s.point.position);
                // Written before the kind is tested, so the caller also gets a None snap when the
                // outline is empty.
                if (snap)
                    *snap = chosen;
                if (chosen.kind == SymmetryPolygonSnap::None)
                    return false;
                result = {chosen.point.position, symmetryAxisSnap(chosen.point.normal), chosen.point.tangent};
                return true;
            }
            sum.position = sum.position + s.point.position;
            sum.normal = sum.normal + s.point.normal;
            sum.tangent = sum.tangent + s.point.tangent;
            ++n;
        }
    if (polygonMode || n == 0)
        return false;
    // Divides by the hits, not by the 81 pixels of the patch: at pixel (0, 0) at most 25 lie
    // inside the viewport.
    const float inv = 1.0f / float(n);
    result = {sum.position * inv, sum.normal * inv, sum.tangent * inv};
    return true;
}

bool symmetryAlignToPosition(BrushSymmetrySettings& settings, const vec3& position, const vec3& normal,
                             const vec3& tangent)
{
    matrix inverse = settings.getTrackedTransform();
    // If the tracked transform has no inverse, the identity stands in and the position and
    // directions are used as given.
    if (!inverse.invertAffine())
        inverse = matrix();
    // A w of 1 lets the translation move the point; the directions below have 0 and only turn and
    // scale.
    const vec4 p = inverse.mulPoint(vec4(position.x, position.y, position.z, 1.0f));
    const vec4 n4 = inverse.mulVector(vec4(normal.x, normal.y, normal.z, 0.0f));
    const vec4 g4 = inverse.mulVector(vec4(tangent.x, tangent.y, tangent.z, 0.0f));
    const vec3 a = paintUnitOrZero(vec3(n4.x, n4.y, n4.z));
    vec3 b = paintUnitOrZero(vec3(g4.x, g4.y, g4.z));
    // For unit vectors this length is the sine of the angle between them, so 0.1 is about 5.7
    // degrees. Written as a negation, it turns away NaN as well.
    if (!(length(cross(a, b)) > 0.1f))
        return false;
    // An averaged or interpolated tangent is seldom square to the normal; the attachment
    // is stored as angles, so a frame that is not a rotation would come back sheared.
    b = paintUnitOrZero(b - a * dot(a, b));
    const vec3 c = paintUnitOrZero(cross(b, a));
    const bool radial = settings.type == BrushSymmetrySettings::Radial;
    // The radial case negates b to keep the frame a rotation and not a reflection: in both cases
    // the third row is the first crossed with the second. With normal Y and tangent X, a mirror
    // gets rows X, Y, Z and a radial axis Y, -X, Z.
    const vec3 rows[3] = {radial ? a : b, radial ? b * -1.0f : a, c};
    matrix frame;
    for (int i = 0; i < 3; ++i) {
        frame.m[i * 4] = rows[i].x;
        frame.m[i * 4 + 1] = rows[i].y;
        frame.m[i * 4 + 2] = rows[i].z;
        frame.m[i * 4 + 3] = 0.0f;
    }
    frame.m[12] = p.x, frame.m[13] = p.y, frame.m[14] = p.z, frame.m[15] = 1.0f;
    settings.attachment[settings.activeSlot()] = frame;
    settings.checkBounds(BrushSymmetrySettings::kMaxBrushCount);
    return true;
}

// Reads the pivot's rows: 0 to 2 the X axis, 4 to 6 the Y axis, 12 to 14 the origin. Scale in the
// pivot does no harm, since the axes are normalised on the way.
bool symmetryAlignToObject(BrushSymmetrySettings& settings, const matrix& pivot)
{
    return symmetryAlignToPosition(settings, vec3(pivot.m[12], pivot.m[13], pivot.m[14]),
                                   vec3(pivot.m[4], pivot.m[5], pivot.m[6]), vec3(pivot.m[0], pivot.m[1], pivot.m[2]));
}

}  // namespace qorv
