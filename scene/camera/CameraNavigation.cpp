// How a given amount of rotation, panning, dolly, zoom or framing moves a camera. The
// stored angles are the source of truth for rotations; outside changes of the transform
// flow back into them through transformChanged.
#include "scene/camera/CameraSceneObject.h"

#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr float kNavigationRadiansToDegrees = 57.295776f;
constexpr float kNavigationDegreesToRadians = 0.017453292f;

vec4 navigationAxisOf(const matrix& m, int axis) { return vec4(m[4 * axis], m[4 * axis + 1], m[4 * axis + 2], 0.0f); }
vec4 positionOf(const matrix& m) { return vec4(m[12], m[13], m[14], 1.0f); }
// Replaces the translation and leaves the axes as they are.
void placeAt(matrix& m, const vec4& p)
{
    m[12] = p.x;
    m[13] = p.y;
    m[14] = p.z;
}
float navigationDot3(const vec4& a, const vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float largestExtent(const AxisBounds& b)
{
    return std::max({b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z});
}

// The decomposition order must match the yaw, pitch, roll order in setTransformFromAngles. The
// result is indexed like angles: pitch, yaw, roll.
void eulerDegrees(const matrix& m, float out[3])
{
    m.getEulerAnglesYXZ(out[0], out[1], out[2]);
    for (int i = 0; i < 3; ++i)
        out[i] *= kNavigationRadiansToDegrees;
}

// Folds a change of angle into -180..180.
float fold(float degrees)
{
    // Takes off one turn at most, so 358 becomes -2, but an input beyond ±540 would stay outside
    // the range.
    if (degrees > 180.0f)
        degrees -= 360.0f;
    if (degrees < -180.0f)
        degrees += 360.0f;
    return degrees;
}

}  // namespace

// Rebuilds the local transform from the stored angles around a fixed point: the pivot when
// orbiting, else the camera's position. The pivot has to be worked out from the old axes before
// the new rotation exists.
void CameraSceneObject::setTransformFromAngles()
{
    const matrix local = getLocalTransform();
    vec4 p = positionOf(local);
    if (orbit)
        p = p - navigationAxisOf(local, 2) * orbitRadius;
    matrix m;
    placeAt(m, p);
    m.rotate(angles[1], 1);
    m.rotate(angles[0], 0);
    m.rotate(angles[2], 2);
    // Backs the camera away from the pivot along its new view axis, so turning swings it round at
    // a constant distance.
    if (orbit)
        placeAt(m, p + navigationAxisOf(m, 2) * orbitRadius);
    setLocalTransform(m);
}

// When not orbiting, turning slows down with a narrow lens: at 27.5° each degree asked for gives
// half a degree. In edit mode the range moves first and the camera is limited afterwards, so it
// can follow the end it is dragging instead of stopping at the old one.
void CameraSceneObject::pitch(float degrees)
{
    const float scale = orbit ? 1.0f : view.fieldOfView / 55.0f;
    vec4 change(scale * degrees, 0.0f, 0.0f, 0.0f);
    if (limitEditMode)
        applyAngleLimitEdits(change);
    applyAngleLimits(change);
    angles[0] += change.x;
    setTransformFromAngles();
}

void CameraSceneObject::yaw(float degrees)
{
    const float scale = orbit ? 1.0f : view.fieldOfView / 55.0f;
    vec4 change(0.0f, scale * degrees, 0.0f, 0.0f);
    if (limitEditMode) {
        // The edit below corrects the offset by one turn at most, so it should start within ±180.
        limits.offset[1] = fold(limits.offset[1]);
        applyAngleLimitEdits(change);
    }
    applyAngleLimits(change);
    angles[1] += change.y;
    setTransformFromAngles();
}

// Roll has no range, so it goes straight into the angles.
void CameraSceneObject::roll(float degrees)
{
    angles[2] += (orbit ? 1.0f : view.fieldOfView / 55.0f) * degrees;
    setTransformFromAngles();
}

// Brings the stored angles in line with the new transform by adding the limited difference. The
// transform itself is not corrected here, so after an outside change beyond a limit it can differ
// from the angles until setTransformFromAngles next runs.
void CameraSceneObject::transformChanged()
{
    TransformSceneObject::transformChanged();
    noteViewChange();
    float now[3];
    eulerDegrees(getLocalTransform(), now);
    vec4 change(now[0] - angles[0], now[1] - angles[1], now[2] - angles[2], 0.0f);
    // Angles read from a matrix jump at ±180. Stored -179 and read 179 differ by 358, which folds
    // to -2 and gives -181, so the yaw limit sees a small step and not a whole turn.
    if (sPreviewLimits && limits.angleOn[1])
        change.y = fold(change.y);
    applyAngleLimits(change);
    // Tiny differences are ignored, so that rounding in the trip through the matrix does not build
    // up in the angles.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(change[i]) >= 0.000001f)
            angles[i] += change[i];
    view.transform = getWorldTransform();
    // Removes any scale inherited from parents; the axes of this matrix are used for projections
    // that need unit length.
    view.transform.orthoNormalize();
    // The view axis points backwards, hence the minus sign: a focus point 3 units ahead gives +3.
    if (dofAutoFocus)
        dofAutoFocusDistance = -navigationDot3(dofFocusPoint - viewPosition(), viewAxis());
}

// A new parent changes the world view but not the local rotation, so the angles are left alone.
void CameraSceneObject::parentChanged()
{
    TransformSceneObject::parentChanged();
    view.transform = getWorldTransform();
    view.transform.orthoNormalize();
}

// Reads the angles from the transform, then adds the step that would bring the stored angles into
// their limits, obtained by limiting a change of zero.
void CameraSceneObject::generateAngles(float out[3]) const
{
    eulerDegrees(getLocalTransform(), out);
    vec4 correction(0.0f, 0.0f, 0.0f, 0.0f);
    applyAngleLimits(correction);
    for (int i = 0; i < 3; ++i)
        out[i] += correction[i];
}

void CameraSceneObject::moveLocal(const vec4& change)
{
    matrix m = getLocalTransform();
    placeAt(m, positionOf(m) + navigationAxisOf(m, 0) * change.x + navigationAxisOf(m, 1) * change.y + navigationAxisOf(m, 2) * change.z);
    setLocalTransform(m);
}

// The whole vector is passed on, since limiting a sideways pan can add parts along the other two
// axes.
void CameraSceneObject::panRight(float amount)
{
    vec4 change(amount * panSpeedFactor, 0.0f, 0.0f, 0.0f);
    applyPanLimits(change);
    moveLocal(change);
}

void CameraSceneObject::panUp(float amount)
{
    vec4 change(0.0f, amount * panSpeedFactor, 0.0f, 0.0f);
    applyPanLimits(change);
    moveLocal(change);
}

// Orthographic views change their height and stay in place, free cameras move along their view
// axis, and orbiting ones change their distance by 5% per unit around a fixed pivot.
void CameraSceneObject::panBackward(float amount)
{
    if (view.isOrthographic()) {
        view.orthoHeight = std::clamp((1.0f + 0.05f * amount) * view.orthoHeight, 0.001f, 10000.0f);
        focalLength = view.getFocalLength(0.0f);
        return;
    }
    if (!orbit) {
        vec4 change(0.0f, 0.0f, getPanSpeed(true) * amount, 0.0f);
        applyPanLimits(change);
        moveLocal(change);
        return;
    }
    const float r = orbitRadius;
    // The first term keeps the radius above zero: an amount of -1000 at radius 10 would give -490
    // and yields 0.00000001. For positive amounts it also grows with the amount, so a camera at
    // radius 0 can back out again.
    const float wanted = std::max((amount > 0.0f ? 0.001f * amount : 0.0f) + 0.00000001f, (1.0f + 0.05f * amount) * r);
    float change = wanted - r;
    applyOrbitRadiusLimits(change);
    // Must be read before orbitRadius changes, because the pivot is computed from it.
    const vec4 pivot = getPivotPoint();
    orbitRadius = r + change;
    matrix m = getLocalTransform();
    placeAt(m, pivot + navigationAxisOf(m, 2) * orbitRadius);
    setLocalTransform(m);
}

void CameraSceneObject::move(const vec4& d)
{
    const float s = getMoveSpeed();
    moveLocal(d * s);
}

// Changes the lens and never the position. A perspective amount of 0.5 halves the angle, while an
// orthographic amount of 1 adds 5% to the height.
void CameraSceneObject::zoom(float amount)
{
    noteViewChange();
    if (view.isOrthographic())
        view.orthoHeight = std::clamp((1.0f + 0.05f * amount) * view.orthoHeight, 0.001f, 100000.0f);
    else
        view.fieldOfView = std::clamp((1.0f - amount) * view.fieldOfView, 0.1f, 150.0f);
    focalLength = view.getFocalLength(0.0f);
}

void CameraSceneObject::frameBounds(const AxisBounds& box)
{
    // An empty box has no centre to look at: the camera stays where it is.
    if (!box.isValid())
        return;
    const vec3 c3 = box.getCenter();
    const vec4 c(c3, 1.0f);
    const vec3 diagonal = box.max - box.min;
    const float D = std::sqrt(dot(diagonal, diagonal));
    matrix world = getWorldTransform();
    if (view.isOrthographic()) {
        view.orthoHeight = D;
        orbitRadius = D;
    } else if (D > 0.0f) {
        // Distance at which a sphere as wide as the box's diagonal just fits the view: a diagonal
        // of 2 at 90° gives 1 / sin 45° = 1.414.
        orbitRadius = (D * 0.5f) / std::sin(view.fieldOfView * 0.5f * kNavigationDegreesToRadians);
    } else if (orbitRadius <= 0.0f) {
        // A single point has no size to fit, so a camera without an orbit distance takes its
        // present distance to the point.
        const vec4 d = positionOf(world) - c;
        orbitRadius = std::sqrt(navigationDot3(d, d));
    }
    placeAt(world, c + navigationAxisOf(world, 2) * orbitRadius);
    setWorldTransform(world);
    mMotionHistory = false;
}

// More than a getter: with autoMoveSpeed on it stores a fifth of the scene's longest side in
// moveSpeed, so 5 units give 1. A scene that is one point gives 0.2, and empty bounds keep the
// previous speed.
float CameraSceneObject::getMoveSpeed()
{
    if (!autoMoveSpeed || !scene)
        return moveSpeed;
    AxisBounds b;
    scene->findBounds(b);
    if (b.isValid()) {
        const float e = largestExtent(b);
        moveSpeed = e > 0.0f ? 0.2f * e : 0.2f;
    }
    return moveSpeed;
}

float CameraSceneObject::getPanSpeed(bool useScene) const
{
    if (!useScene || !scene)
        return panSpeedFactor;
    AxisBounds b;
    scene->findBounds(b);
    if (!b.isValid())
        return panSpeedFactor;
    if (view.isOrthographic())
        return 2.0f * view.orthoHeight * panSpeedFactor * 0.004f;
    float e = largestExtent(b);
    if (e <= 0.0f)
        e = 1.0f;
    const vec4 c(b.getCenter(), 1.0f);
    const float dist = std::fabs(navigationDot3(viewPosition() - c, viewAxis()));
    // The product reduces to dist + e, so panning speeds up with distance but keeps a base speed
    // at the scene's centre. Size 10 at distance 30 and 45° gives 40 * 0.004 = 0.16 times the
    // factor.
    return (dist / e + 1.0f) * e * panSpeedFactor * (view.fieldOfView / 45.0f) * 0.004f;
}

void CameraSceneObject::setOrbitRadius(float radius)
{
    orbitRadius = radius >= 0.0f ? radius : 0.0f;  // NaN fails the test too
}

// Uses the local transform, so the point is in the parent's space. Without orbiting, the pivot is
// the camera's own position.
vec4 CameraSceneObject::getPivotPoint() const
{
    const matrix& m = getLocalTransform();
    return orbit ? positionOf(m) - navigationAxisOf(m, 2) * orbitRadius : positionOf(m);
}

void CameraSceneObject::onChangeAutoSpeedCalc(Control*, CameraSceneObject* camera)
{
    // Called for its side effect: the new speed is stored in moveSpeed and the return value is
    // dropped.
    if (camera)
        camera->getMoveSpeed();
}

}  // namespace qorv
