/*
 * Works out how many copies a stroke has and the transform that makes each one. The type picks the
 * active slot, whose preset or attachment gives a local axis; getAxisOrigin and getAxisVec carry
 * it through the tracked transform, and getPreTransform builds a rotation or reflection from the
 * two. A custom axis is read from the attachment's matrix, not its components, so code that edits
 * components has to call generateMatrix afterwards, as resetTransform and checkBounds do.
 */
#include "paint/BrushSymmetrySettings.h"

#include "core/Hash.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Whole turns only, so an angle a user typed in the range keeps its value; 720 becomes
// 360 and -725 becomes -5.
float symmetryAngleInTurns(float angle)
{
    if (!std::isfinite(angle))
        return 0.0f;
    // The comparison is strict, so 360 itself is kept. fmod takes the sign of the angle: 800 gives
    // 80 and -725 gives -5. A remainder of zero is put back to the end of the range, so a full
    // turn does not collapse to none.
    if (angle > 360.0f) {
        angle = std::fmod(angle, 360.0f);
        return angle == 0.0f ? 360.0f : angle;
    }
    if (angle < -360.0f) {
        angle = std::fmod(angle, 360.0f);
        return angle == 0.0f ? -360.0f : angle;
    }
    return angle;
}

}  // namespace

// Null until it is installed; getTrackedTransform then gives identity.
bool (*BrushSymmetrySettings::TrackedTransformHook)(int32_t, uint64_t, matrix&) = nullptr;

BrushSymmetrySettings::BrushSymmetrySettings()
{
    // resetTransform works on the active slot, so the type is switched to reach both. Mirror comes
    // last because it is the type a new object keeps.
    type = Radial;
    resetTransform();
    type = Mirror;
    resetTransform();
}

void BrushSymmetrySettings::resetTransform()
{
    SceneTransform& t = attachment[activeSlot()];
    t = SceneTransform();
    // The quarter turn lays the radial frame's first axis along Y, the line of the default radial
    // preset.
    if (type == Radial)
        t.components.rotation.z = 90.0f;
    t.generateMatrix();
}

// The count includes copy 0, so the indices for getPreTransform run from 0 to one less than this.
int32_t BrushSymmetrySettings::getCount() const
{
    if (!enabled)
        return 1;
    if (type == Mirror)
        return 2;
    if (type == Radial)
        return radialCount > 1 ? radialCount : 1;
    return 1;
}

matrix BrushSymmetrySettings::getLocalTransform() const
{
    // Matrices are written column by column: the first four numbers are the first column, which is
    // the axis. The other columns keep the Y and Z frames pure rotations.
    switch (axisPreset[activeSlot()]) {
    case AxisX: return matrix();
    case AxisY: return matrix(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    case AxisZ: return matrix(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1);
    default: return attachment[activeSlot()].getMatrix();
    }
}

vec4 BrushSymmetrySettings::getLocalAxis() const
{
    const matrix m = getLocalTransform();
    return vec4(m.m[0], m.m[1], m.m[2], m.m[3]);
}

vec3 BrushSymmetrySettings::getLocalOrigin() const
{
    // Gives the attachment's translation whatever the preset, and untracked; getAxisOrigin is the
    // one that takes both into account.
    return attachment[activeSlot()].components.translation;
}

matrix BrushSymmetrySettings::getTrackedTransform() const
{
    matrix tracked;
    // Tracking applies to a custom axis alone; the world axes stay where they are.
    if (axisPreset[activeSlot()] != AxisCustom || tracking == TrackNothing || !TrackedTransformHook)
        return tracked;
    if (tracking == TrackSceneObject && objectId == 0)
        return tracked;
    // Returns a fresh identity because the hook may have written to its output before reporting
    // failure.
    if (!TrackedTransformHook(tracking, objectId, tracked))
        return matrix();
    return tracked;
}

vec4 BrushSymmetrySettings::getAxisOrigin() const
{
    if (axisPreset[activeSlot()] != AxisCustom)
        return vec4(0, 0, 0, 0);
    // Elements 12 to 14 are the translation column. The point has w = 1 so that the tracked
    // translation moves it.
    const matrix& m = attachment[activeSlot()].getMatrix();
    return getTrackedTransform().mulPoint(vec4(m.m[12], m.m[13], m.m[14], 1.0f));
}

vec3 BrushSymmetrySettings::getAxisVec() const
{
    const vec4 axis = getLocalAxis();
    // With w = 0 the direction is turned but not shifted by the tracked transform.
    const vec4 d = getTrackedTransform().mulVector(vec4(axis.x, axis.y, axis.z, 0.0f));
    const vec3 v{d.x, d.y, d.z};
    const float len = length(v);
    // Scale in the attachment or the tracked transform is divided out here. A zero-scaled frame
    // has no direction, and its zero vector is what getPreTransform tests for.
    return len > 0.0f ? vec3{v.x / len, v.y / len, v.z / len} : v;
}

matrix BrushSymmetrySettings::getPreTransform(int32_t i) const
{
    if (i <= 0)
        return matrix();
    const vec4 o = getAxisOrigin();
    const vec3 n = getAxisVec();
    matrix m;
    if (type == Radial) {
        // The axis has length 1 or 0, so the threshold separates the two; without a direction the
        // copy stays in place.
        if (radialCount <= 1 || dot(n, n) <= 0.001f)
            return m;
        m.translate(o.x, o.y, o.z);
        // Copy 1 of 4 is turned by 90 degrees, copy 3 by 270.
        m.rotate(float(i) * 360.0f / float(radialCount), n);
        m.translate(-o.x, -o.y, -o.z);
        return m;
    }
    if (type == Mirror) {
        // I - 2 n n^T is symmetric, so its storage order does not matter.
        const matrix reflect(1 - 2 * n.x * n.x, -2 * n.x * n.y, -2 * n.x * n.z, 0,  //
                             -2 * n.y * n.x, 1 - 2 * n.y * n.y, -2 * n.y * n.z, 0,  //
                             -2 * n.z * n.x, -2 * n.z * n.y, 1 - 2 * n.z * n.z, 0,  //
                             0, 0, 0, 1);
        // The last call acts on a point first: origin to zero, reflect, move back. For a plane at
        // x = 1, x = 3 becomes 2, then -2, then -1.
        m.translate(o.x, o.y, o.z);
        m = m.mul44(reflect);
        m.translate(-o.x, -o.y, -o.z);
        return m;
    }
    return m;
}

void BrushSymmetrySettings::checkBounds(int32_t maximum)
{
    // The inner max keeps the limits in order; std::clamp is undefined when its upper limit is
    // below its lower one.
    radialCount = std::clamp(radialCount, 1, std::max(maximum, 1));
    if (type != Mirror && type != Radial)
        type = Mirror;
    // Both slots are brought into range, so switching the type later finds the other one already
    // done.
    for (SceneTransform& t : attachment) {
        for (float* angle : {&t.components.rotation.x, &t.components.rotation.y, &t.components.rotation.z})
            *angle = symmetryAngleInTurns(*angle);
        t.generateMatrix();
    }
}

uint64_t BrushSymmetrySettings::getHash() const
{
    Hash h;
    // Both slots count whatever the type, and so do the settings of a disabled symmetry.
    h.mix(enabled).mix(type).mix(tracking).mix(objectId).mix(radialCount).mix(axisPreset[0]).mix(axisPreset[1]);
    for (const SceneTransform& t : attachment)
        for (float v : t.getMatrix().m)
            h.mix(v);
    h.mix(flip);
    return h.value;
}

bool BrushSymmetrySettings::operator==(const BrushSymmetrySettings& other) const
{
    return enabled == other.enabled && type == other.type && tracking == other.tracking &&
           objectId == other.objectId && radialCount == other.radialCount &&
           axisPreset[0] == other.axisPreset[0] && axisPreset[1] == other.axisPreset[1] &&
           attachment[0] == other.attachment[0] && attachment[1] == other.attachment[1] && flip == other.flip;
}

JSONObject BrushSymmetrySettings::toJSON() const
{
    JSONObject json;
    json.initStorage();
    json.set("enabled", enabled);
    json.set("type", int(type));
    json.set("tracking", int(tracking));
    json.set("objectID", int(uint32_t(objectId)));
    json.set("count", int(radialCount));
    json.set("axisPreset0", int(axisPreset[0]));
    json.set("axisPreset1", int(axisPreset[1]));
    json.set("flip", flip);
    attachment[0].toJSON(json.createObject("transform0"));
    attachment[1].toJSON(json.createObject("transform1"));
    return json;
}

void BrushSymmetrySettings::fromJSON(const JSONObject& object)
{
    if (!object.isValid())
        return;
    object.get("enabled", enabled);
    object.get("type", type);
    object.get("tracking", tracking);
    int id = 0;
    // Going through uint32_t stops sign extension: a stored -1 comes back as 4294967295, not as a
    // 64-bit value with its upper half set.
    if (object.get("objectID", id))
        objectId = uint32_t(id);
    object.get("count", radialCount);
    object.get("axisPreset0", axisPreset[0]);
    object.get("axisPreset1", axisPreset[1]);
    object.get("flip", flip);
    const char* keys[2] = {"transform0", "transform1"};
    for (int slot = 0; slot < 2; ++slot) {
        const JSONObject t = object.getObject(keys[slot]);
        if (t.isValid())
            attachment[slot].fromJSON(t);
    }
}

}  // namespace qorv
