// The limits a camera can be confined to for presentation (orbit distance, pitch and
// yaw ranges, pan axes) and the drag handles that edit the angle ranges in the viewport.
// Every limit acts only while sPreviewLimits is set, except the ±90° pitch bound.
#include "scene/camera/CameraSceneObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

namespace {

constexpr float kLimitsRadiansToDegrees = 57.295776f;
constexpr float kLimitsDegreesToRadians = 0.017453292f;

// Sums x, y and z and leaves w out, so points (w 1) and directions (w 0) can be mixed freely in
// the callers.
float limitsDot3(const vec4& a, const vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Reads one axis of the matrix from four consecutive elements, so axis 2 is elements 8 to 10. The
// w of 0 keeps the result a direction when it is scaled and added to a point.
vec4 limitsAxisOf(const matrix& m, int axis) { return vec4(m[4 * axis], m[4 * axis + 1], m[4 * axis + 2], 0.0f); }
// Distance from c to the line through o along the unit direction d.
float lineDistance(const vec4& c, const vec4& o, const vec4& d)
{
    // The length of this cross product equals the distance only while d has length 1; a direction
    // of length 2 would double the result.
    const vec3 x = cross(vec3(c.x - o.x, c.y - o.y, c.z - o.z), vec3(d.x, d.y, d.z));
    return std::sqrt(dot(x, x));
}
// min(max(v, lo), hi): the maximum wins when the range is inverted.
float clampRange(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
// Rounding can push a ratio such as y / R slightly past 1, where asin returns NaN, so the input is
// cut to -1..1 first.
float safeAsin(float v) { return std::asin(std::clamp(v, -1.0f, 1.0f)); }

}  // namespace

// Finds the closest approach of the line to c, then steps half a chord back and forward from it.
// With o at the origin, d along +X, c at x = 5 and r = 1, t is 5 and h is 1, giving x = 4 and x =
// 6. d must be a unit vector. A sphere behind o still counts as hit, with negative distances. On a
// miss both outputs keep their old values.
bool raySphereIntersect(vec4& nearPoint, vec4& farPoint, const vec4& o, const vec4& d, const vec4& c, float r)
{
    const float m = lineDistance(c, o, d);
    // Written as a negated test so that a NaN distance or radius counts as a miss too.
    if (!(m <= r))
        return false;
    // A line through a sphere of radius 0 returns c itself, free of the rounding that computing o
    // + d * t would add.
    if (r == 0.0f && m == 0.0f) {
        nearPoint = farPoint = c;
        return true;
    }
    const float t = limitsDot3(c - o, d);
    // The root cannot go negative here, because lines with m > r have already been turned away.
    const float h = std::sqrt(r * r - m * m);
    nearPoint = o + d * (t - h);
    farPoint = o + d * (t + h);
    return true;
}

// Trims a proposed change (x pitch, y yaw, in degrees) so that angles + d lands inside the range;
// the stored angles are not touched. A change of zero can come back non-zero: when the camera is
// already outside a range, d becomes the step that brings it in. pitch(0), yaw(0) and
// generateAngles depend on this.
void CameraSceneObject::applyAngleLimits(vec4& d) const
{
    // From pitch 80 a change of 20 is cut to 90 - 80 = 10. This runs before the preview test, so
    // it holds with previews off as well.
    d.x = clampRange(angles[0] + d.x, -90.0f, 90.0f) - angles[0];
    if (!sPreviewLimits)
        return;
    for (int i = 0; i < 2; ++i) {
        if (!limits.angleOn[i])
            continue;
        // v is the angle the camera would reach, measured from the range's offset. With yaw 30,
        // offset 0, range -10..10 and a change of 5, v is 35 and the clamp gives 10, so d becomes
        // 10 - 35 + 5 = -20 and the yaw lands on 10.
        const float v = angles[i] - limits.offset[i] + d[i];
        d[i] = clampRange(v, limits.minAngle[i], limits.maxAngle[i]) - v + d[i];
    }
}

void CameraSceneObject::applyPanLimits(vec4& d) const
{
    if (!sPreviewLimits || !(limits.panLock[0] || limits.panLock[1] || limits.panLock[2]))
        return;
    const matrix& m = view.transform;
    vec4 world = limitsAxisOf(m, 0) * d.x + limitsAxisOf(m, 1) * d.y + limitsAxisOf(m, 2) * d.z;
    for (int i = 0; i < 3; ++i)
        if (limits.panLock[i])
            world[i] = 0.0f;
    // Dot products with the axes undo the step above only while those axes are unit length and
    // perpendicular, which the orthoNormalize calls on view.transform provide.
    d.x = limitsDot3(world, limitsAxisOf(m, 0));
    d.y = limitsDot3(world, limitsAxisOf(m, 1));
    d.z = limitsDot3(world, limitsAxisOf(m, 2));
}

// Adjusts the change, not the radius, so the caller can still add it to the old radius. From
// radius 10 with a minimum of 2.5, a change of -9 aims at 1, is lifted to 2.5 and comes back as
// -7.5. The far limit is applied last and so wins if the two contradict each other.
void CameraSceneObject::applyOrbitRadiusLimits(float& change) const
{
    if (!sPreviewLimits)
        return;
    const float w = orbitRadius + change;
    float limited = w;
    if (limits.nearOn)
        limited = std::max(limited, limits.minRadius);
    if (limits.farOn)
        limited = std::min(limited, limits.maxRadius);
    change += limited - w;
}

// Translates the chosen mode into the three world-axis locks that applyPanLimits reads. A mode
// other than the two tested here clears all three.
void CameraSceneObject::onChangePanMode(Control*, CameraSceneObject* camera)
{
    if (!camera)
        return;
    const uint32_t mode = camera->panLimitMode;
    bool* lock = camera->limits.panLock;
    lock[0] = lock[2] = mode == PanLocked || mode == PanYOnly;
    lock[1] = mode == PanLocked;
}

// The first time the limit is switched on, its range becomes 45° either side of the current pitch:
// -25..65 at pitch 20. initialised[2] remembers this, so switching off and on again keeps a range
// the user has edited.
void CameraSceneObject::onTogglePitchLimit(Control*, CameraSceneObject* camera)
{
    if (!camera || !camera->limits.angleOn[0])
        return;
    CameraLimits& l = camera->limits;
    if (!l.initialised[2]) {
        l.minAngle[0] = camera->angles[0] - 45.0f;
        l.maxAngle[0] = camera->angles[0] + 45.0f;
        l.initialised[2] = true;
    }
    // A pitch of zero still runs the limits, which pulls a camera outside the range back into it.
    camera->pitch(0.0f);
}

// Yaw seeds its offset as well as its ends: at yaw 30 the offset becomes 30 and the ends stay -90
// and 90 relative to it, allowing -60..120. initialised[3] keeps later toggles from overwriting
// the range.
void CameraSceneObject::onToggleYawLimit(Control*, CameraSceneObject* camera)
{
    if (!camera || !camera->limits.angleOn[1])
        return;
    CameraLimits& l = camera->limits;
    if (!l.initialised[3]) {
        l.offset[1] = camera->angles[1];
        l.minAngle[1] = -90.0f;
        l.maxAngle[1] = 90.0f;
        l.initialised[3] = true;
    }
    camera->yaw(0.0f);
}

// Seeds the near limit once, at a quarter of the present distance, so 8 gives 2. A camera with a
// positive radius is therefore already outside the new minimum.
void CameraSceneObject::onToggleOrbitNear(Control* control, CameraSceneObject* camera)
{
    if (!camera || !camera->limits.nearOn || camera->limits.initialised[0])
        return;
    camera->limits.minRadius = 0.25f * camera->orbitRadius;
    camera->limits.initialised[0] = true;
    // The new minimum may exceed an older maximum, so the same handler that serves manual edits
    // restores their order.
    onChangeLimitsMin(control, camera);
}

// Seeds the far limit once, at twice the present distance, under its own flag initialised[1].
void CameraSceneObject::onToggleOrbitFar(Control* control, CameraSceneObject* camera)
{
    if (!camera || !camera->limits.farOn || camera->limits.initialised[1])
        return;
    camera->limits.maxRadius = 2.0f * camera->orbitRadius;
    camera->limits.initialised[1] = true;
    onChangeLimitsMax(control, camera);
}

// Keeps 0 <= minRadius <= maxRadius after the minimum was edited. The edited value wins: a minimum
// of 5 against a maximum of 3 raises the maximum to 5.
void CameraSceneObject::onChangeLimitsMin(Control*, CameraSceneObject* camera)
{
    if (!camera)
        return;
    CameraLimits& l = camera->limits;
    l.minRadius = std::max(l.minRadius, 0.0f);
    if (l.maxRadius < l.minRadius)
        l.maxRadius = l.minRadius;
}

// The counterpart for an edited maximum, which pulls the minimum down: a maximum of 2 against a
// minimum of 5 leaves both at 2.
void CameraSceneObject::onChangeLimitsMax(Control*, CameraSceneObject* camera)
{
    if (!camera)
        return;
    CameraLimits& l = camera->limits;
    l.maxRadius = std::max(l.maxRadius, 0.0f);
    if (l.minRadius > l.maxRadius)
        l.minRadius = l.maxRadius;
}

// Recentres the limits on where the camera looks now. The yaw range is first rewritten around its
// own middle without moving its ends; only then can changing the offset slide it as a whole onto
// the camera.
void CameraSceneObject::onCenterLimits(Control*, CameraSceneObject* camera)
{
    if (!camera)
        return;
    CameraLimits& l = camera->limits;
    // g is the absolute middle of the yaw range. Offset 0 with -90..110 gives g = 10 and becomes
    // offset 10 with -100..100, the same two absolute ends.
    const float g = (l.minAngle[1] + l.maxAngle[1]) * 0.5f + l.offset[1];
    l.minAngle[1] -= g - l.offset[1];
    l.maxAngle[1] -= g - l.offset[1];
    l.offset[1] = g;
    if (l.angleOn[0]) {
        // Pitch has its ends moved instead of its offset, and they are cut at ±90. At pitch 70 a
        // half width of 45 gives 25..90, narrower than before.
        const float half = (l.maxAngle[0] - l.minAngle[0]) * 0.5f;
        l.minAngle[0] = std::max(camera->angles[0] - half, -90.0f);
        l.maxAngle[0] = std::min(camera->angles[0] + half, 90.0f);
    }
    if (l.angleOn[1])
        l.offset[1] = camera->angles[1];
}

// True within 10° on either side of the minimum, so a camera slightly past the limit counts too.
// angleOn is not consulted.
bool CameraSceneObject::nearMinAngleLimit(int axis) const
{
    if (axis < 0 || axis > 2)
        return false;
    const float v = angles[axis] - limits.offset[axis];
    return std::fabs(v - limits.minAngle[axis]) < 10.0f;
}

// Near the maximum also means nearer to it than to the minimum, which matters in narrow ranges. In
// 0..12 an angle of 4 is 8° from the maximum but 4° from the minimum, so this returns false.
bool CameraSceneObject::nearMaxAngleLimit(int axis) const
{
    if (axis < 0 || axis > 2)
        return false;
    const float v = angles[axis] - limits.offset[axis];
    const float toMax = std::fabs(limits.maxAngle[axis] - v);
    return toMax < 10.0f && toMax < std::fabs(v - limits.minAngle[axis]);
}

// Needs every limited axis, pitch and yaw, to lie in the middle half of its range and at least 10°
// from both ends. For -45..45 that means less than 22.5° from 0. A range narrower than 20° has no
// angle that passes, and with neither axis limited the answer is false.
bool CameraSceneObject::nearAngleLimitCenter() const
{
    if (!limits.angleOn[0] && !limits.angleOn[1])
        return false;
    for (int i = 0; i < 2; ++i) {
        if (!limits.angleOn[i])
            continue;
        const float v = angles[i] - limits.offset[i];
        const float lo = limits.minAngle[i], hi = limits.maxAngle[i];
        if (!(std::fabs(v - (lo + hi) * 0.5f) < (hi - lo) * 0.25f) || std::fabs(v - lo) < 10.0f ||
            std::fabs(v - hi) < 10.0f)
            return false;
    }
    return true;
}

float CameraSceneObject::getHandleDistance() const { return getHandleDistance(orbitRadius); }

// Radius of the sphere around the pivot on which the handles sit. It grows with distance and field
// of view: distance 10 at 45° gives 2.5, and the floor is 0.175. A result of -1 means no handles,
// for a camera that does not orbit or a distance that is zero, negative or NaN.
float CameraSceneObject::getHandleDistance(float distance) const
{
    if (!(distance > 0.0f) || !orbit)
        return -1.0f;
    // If the camera is inside the near limit, the handles move out by the same ratio: a minimum of
    // 20 at radius 10 doubles their distance. The guard avoids dividing by a zero radius.
    const float nearFactor = orbitRadius > 0.0f ? std::max(1.0f, limits.minRadius / orbitRadius) : 1.0f;
    return std::max(0.175f, distance * view.fieldOfView * 0.25f / 45.0f) * nearFactor;
}

// Returns an offset from the pivot, not a world position; overHandle and dragHandle add the pivot
// themselves. Each end handle sits at its own limit on one axis and at the middle of the range on
// the other, where an unlimited axis counts as 0.
vec4 CameraSceneObject::getHandlePosition(HandleType handle) const
{
    if (handle == None || handle > YawMax)
        return vec4(0, 0, 0, 0);
    const CameraLimits& l = limits;
    const float pitchOffset = l.angleOn[0] ? l.offset[0] : 0.0f;
    const float yawOffset = l.angleOn[1] ? l.offset[1] : 0.0f;
    const float pitchMiddle = l.angleOn[0] ? (l.minAngle[0] + l.maxAngle[0]) * 0.5f : 0.0f;
    const float yawMiddle = l.angleOn[1] ? (l.minAngle[1] + l.maxAngle[1]) * 0.5f : 0.0f;
    float p = pitchOffset + pitchMiddle;
    float y = yawOffset + yawMiddle;
    if (handle == PitchMin || handle == PitchMax)
        p = pitchOffset + (handle == PitchMin ? l.minAngle[0] : l.maxAngle[0]);
    else if (handle == YawMin || handle == YawMax)
        y = yawOffset + (handle == YawMin ? l.minAngle[1] : l.maxAngle[1]);
    const float R = getHandleDistance();
    // Pitch is negated because a camera orbiting with positive pitch looks up from below the
    // pivot. PitchMax at 45° and R = 2.5 therefore sits at y = -1.77, z = 1.77.
    const float pr = -p * kLimitsDegreesToRadians, yr = y * kLimitsDegreesToRadians;
    return vec4(R * std::cos(pr) * std::sin(yr), R * std::sin(pr), R * std::cos(pr) * std::cos(yr), 0.0f);
}

// Scales with radius and field of view, 0.08 at radius 10 and 45°. The sizes differ by a percent
// or two so that handles at the same spot have a definite front one in overHandle; PitchMax is the
// largest.
float CameraSceneObject::getHandleSize(HandleType handle) const
{
    const float base = orbitRadius * 0.008f * view.fieldOfView / 45.0f;
    switch (handle) {
    case Center: return 0.99f * base;
    case PitchMax: return 1.02f * base;
    case YawMax: return 1.01f * base;
    default: return base;
    }
}

bool CameraSceneObject::isGlowingHandle(HandleType handle) const
{
    // Comes before the hover test; otherwise None would glow whenever nothing is hovered.
    if (handle == None)
        return false;
    if (handle == hoveredHandle)
        return true;
    if (!mirrorEdit)
        return false;
    // Matches the two ends of one axis in either order, so hovering one end lights up the other,
    // which a mirrored drag will move too.
    const auto pair = [](HandleType a, HandleType b, HandleType x, HandleType y) {
        return (a == x && b == y) || (a == y && b == x);
    };
    return pair(handle, hoveredHandle, PitchMin, PitchMax) || pair(handle, hoveredHandle, YawMin, YawMax);
}

// Picks the handle the ray reaches first, or None. d must be a unit vector, as both lineDistance
// and the projection rely on it.
CameraSceneObject::HandleType CameraSceneObject::overHandle(const View&, const vec4& o, const vec4& d, bool) const
{
    const vec4 pivot = getPivotPoint();
    HandleType result = None;
    float best = std::numeric_limits<float>::infinity();
    // Counting through the handles needs their enumerators to stay consecutive from Center to
    // YawMax.
    for (uint32_t h = Center; h <= YawMax; ++h) {
        const HandleType handle = HandleType(h);
        const vec4 c = pivot + getHandlePosition(handle);
        const float s = getHandleSize(handle);
        // Distance to the closest approach less the radius: an estimate of where the sphere begins
        // that is exact for a ray through its centre. Of concentric handles, the larger gets the
        // smaller t.
        const float t = limitsDot3(c - o, d) - s;
        if (t < best && lineDistance(c, o, d) <= s) {
            result = handle;
            best = t;
        }
    }
    return result;
}

// Measures how far the current ray is from the handle's present direction, as yaw and pitch in
// degrees, and hands that to applyAngleLimitEdits. The previous ray (o0, d0) serves just the pitch
// fallback, when the ray misses the sphere.
void CameraSceneObject::dragHandle(const View& v, const vec4& o0, const vec4& o, const vec4& d0, const vec4& d)
{
    const vec4 P = getPivotPoint();
    const vec4 H = getHandlePosition(draggedHandle);
    const float R = getHandleDistance();
    // Positive when the ray starts on the handle's side of the pivot. The handle is then on the
    // near face of the sphere; otherwise it is seen through it and the far hit applies.
    const float side = limitsDot3(o - P, H);
    vec4 nearHit, farHit;
    const bool onSphere = raySphereIntersect(nearHit, farHit, o, d, P, R);
    const vec4 sphereHit = side >= 0.0f ? nearHit : farHit;

    float yawChange = 0.0f;
    // Element 9 is the height component of the view axis, and 0.15 is a tilt of about 8.6°. In
    // flatter views a ray runs almost parallel to the horizontal plane and would meet it far away,
    // so the sphere is used instead.
    if (std::fabs(v.transform[9]) > 0.15f) {
        // Steep views: the ray meets the horizontal plane through the handle.
        const vec4 hit = o + d * ((P.y + H.y - o.y) / d.y);
        yawChange = (std::atan2(hit.x - P.x, hit.z - P.z) - std::atan2(H.x, H.z)) * kLimitsRadiansToDegrees;
    } else if (onSphere) {
        yawChange = (std::atan2(sphereHit.x - P.x, sphereHit.z - P.z) - std::atan2(H.x, H.z)) * kLimitsRadiansToDegrees;
    }

    float pitchChange = 0.0f;
    if (onSphere) {
        // getHandlePosition sets y = -R * sin(pitch), so the old height comes first in the
        // subtraction. With R = 2.5, moving from y = 0 to y = -1.25 is a change of +30°.
        pitchChange = (safeAsin(H.y / R) - safeAsin((sphereHit.y - P.y) / R)) * kLimitsRadiansToDegrees;
    } else {
        // Off the sphere there is no point to measure, so the pitch follows the ray's vertical
        // movement since the previous event, taken in camera space.
        matrix toCamera = v.transform;
        toCamera.invertAffine();
        float dy = toCamera.mulVector(d).y - toCamera.mulVector(d0).y;
        if (dy == 0.0f) {
            // An orthographic view casts parallel rays: their origins move instead.
            const float l = std::sqrt(limitsDot3(o, o)), l0 = std::sqrt(limitsDot3(o0, o0));
            if (l > 0.0f && l0 > 0.0f)
                dy = toCamera.mulVector(o / l).y - toCamera.mulVector(o0 / l0).y;
        }
        // The sign agrees with the sphere case: dragging up lowers the pitch. A dy of 0.01 gives
        // -3°.
        pitchChange = -300.0f * dy;
    }

    // The difference of two atan2 results can be almost a full turn when the drag crosses ±180:
    // 175 less -175 is 350, which is really -10. One correction is enough.
    if (yawChange > 180.0f)
        yawChange -= 360.0f;
    if (yawChange < -180.0f)
        yawChange += 360.0f;
    vec4 change(pitchChange, yawChange, 0.0f, 0.0f);
    applyAngleLimitEdits(change);
}

// Moves the range ends or the yaw offset that draggedHandle selects. d is trimmed in place to what
// could be applied, and pitch and yaw pass that remainder on to applyAngleLimits. Mirroring moves
// the opposite end the other way in a second pass.
void CameraSceneObject::applyAngleLimitEdits(vec4& d)
{
    // The ±90 bound on the camera's pitch applies to the edit as well: at pitch 0 a drag of 100
    // counts as 90.
    d.x = clampRange(angles[0] + d.x, -90.0f, 90.0f) - angles[0];
    CameraLimits& l = limits;
    for (int i = 0; i < 2; ++i) {
        if (!l.angleOn[i])
            continue;
        const bool isPitch = i == 0;
        // lo and hi are absolute angles taken before the edit, while minAngle and maxAngle are
        // relative to the offset. The trims below use whichever of the two their bound refers to.
        const float lo = l.offset[i] + l.minAngle[i];
        const float hi = l.offset[i] + l.maxAngle[i];
        bool moveMin = false, moveMax = false, moveOffset = false, recentre = false;
        int passes = 1;
        if (isPitch && mirrorEdit && draggedHandle == Center) {
            // Mirrored dragging of the centre handle shifts the whole pitch range: +10 turns
            // -45..45 into -35..55. Without mirroring, this handle leaves the pitch range alone.
            moveMin = moveMax = true;
        } else if (isPitch) {
            moveMin = draggedHandle == PitchMin;
            moveMax = draggedHandle == PitchMax;
            passes = mirrorEdit ? 2 : 1;
        } else {
            moveMin = draggedHandle == YawMin;
            moveMax = draggedHandle == YawMax;
            passes = mirrorEdit ? 2 : 1;
            // For yaw the centre handle slides the range by its offset, so the relative ends stay
            // the same.
            moveOffset = draggedHandle == Center && !mirrorEdit;
            recentre = draggedHandle == YawMin || draggedHandle == YawMax;
        }
        for (int pass = 0; pass < passes; ++pass) {
            // The second pass moves the opposite end by the opposite amount.
            const bool second = pass == 1;
            // c refers to the caller's value. It is negated for the second pass and negated back
            // afterwards, so d leaves with the sign of the end that was dragged.
            float& c = d[i];
            if (second)
                c = -c;
            // The roles swap in the second pass: YawMax by +20 takes the maximum from 90 to 110,
            // then c is -20 and the minimum goes from -90 to -110.
            const bool minMoves = second ? moveMax : moveMin;
            const bool maxMoves = second ? moveMin : moveMax;
            float& minimum = l.minAngle[i];
            float& maximum = l.maxAngle[i];
            if (minMoves) {
                // Each trim takes the overshoot off c. A minimum of -45 dragged by -60 would reach
                // -105; removing the -15 beyond the bound leaves c = -45 and the end on -90.
                if (isPitch && lo + c < -90.0f)
                    c -= lo + c + 90.0f;
                // Yaw ends are bounded relative to the offset, so either side of the range spans
                // at most half a turn.
                if (!isPitch && minimum + c < -180.0f)
                    c -= minimum + c + 180.0f;
                // An end stops at the opposite one, leaving a range of zero width instead of an
                // inverted one.
                if (lo + c > hi)
                    c -= lo + c - hi;
            }
            if (maxMoves) {
                if (isPitch && hi + c > 90.0f)
                    c -= hi + c - 90.0f;
                if (!isPitch && maximum + c > 180.0f)
                    c -= maximum + c - 180.0f;
                if (hi + c < lo)
                    c -= hi + c - lo;
            }
            if (minMoves)
                minimum += c;
            if (maxMoves)
                maximum += c;
            if (moveOffset) {
                l.offset[i] += c;
                // When the offset wraps, the camera's yaw shifts by the same full turn, so their
                // difference stays. Offset 185 with yaw 180 becomes -175 with -180, still -5
                // apart; otherwise the limit would see a jump of 360°.
                if (l.offset[i] > 180.0f) {
                    l.offset[i] -= 360.0f;
                    angles[1] -= 360.0f;
                } else if (l.offset[i] < -180.0f) {
                    l.offset[i] += 360.0f;
                    angles[1] += 360.0f;
                }
            }
            if (second)
                c = -c;
        }
        // Runs after both passes, since lo and hi were computed with the old offset. One end
        // dragged by +20 leaves -90..110 around 0, which becomes -100..100 around 10 with the same
        // absolute ends.
        if (recentre) {
            const float g = (l.minAngle[i] + l.maxAngle[i]) * 0.5f + l.offset[i];
            l.minAngle[i] -= g - l.offset[i];
            l.maxAngle[i] -= g - l.offset[i];
            l.offset[i] = g;
        }
    }
}

}  // namespace qorv
