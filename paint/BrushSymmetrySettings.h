#pragma once
// How a stroke, decal or spline repeats itself: mirrored once across a plane, or
// repeated radially about an axis. The axis is one of the world axes or a custom axis
// given by an attachment transform, optionally tracked to the selected texture project
// or a scene object. Slot 0 of the axis presets and attachments belongs to the mirror,
// slot 1 to the radial copies; the active slot follows the type. Main thread.

#include "core/JSONObject.h"
#include "core/Matrix.h"
#include "scene/SceneTransform.h"

#include <cstdint>

namespace qorv {

struct BrushSymmetrySettings {
    enum Type : int32_t { Mirror = 0, Radial = 1 };
    enum AxisPreset : int32_t { AxisX = 0, AxisY = 1, AxisZ = 2, AxisCustom = 3 };
    enum Tracking : int32_t { TrackNothing = 0, TrackTextureProject = 1, TrackSceneObject = 2 };
    // The radial count a decal accepts; a brush accepts kMaxBrushCount.
    static constexpr int32_t kMaxRadialCount = 8192;
    static constexpr int32_t kMaxBrushCount = 16;

    // The transform a custom axis follows for tracking 1 and 2, filled at start-up by the
    // layer that knows texture projects and scene objects. False: not tracked (identity).
    static bool (*TrackedTransformHook)(int32_t tracking, uint64_t objectId, matrix& out);

    bool enabled = false;
    int32_t type = Mirror;
    int32_t tracking = TrackNothing;  // not stored in blocks
    uint64_t objectId = 0;
    int32_t radialCount = 2;          // radial copies, copy 0 included
    bool flip = false;                // stored and hashed only
    int32_t axisPreset[2] = {AxisX, AxisY};
    SceneTransform attachment[2];     // custom axis frames (mirror, radial)

    // Identity attachments, the radial one turned 90 degrees about its third angle.
    BrushSymmetrySettings();

    int activeSlot() const { return type == Radial ? 1 : 0; }
    // Sets the active attachment to identity (radial: turned 90 degrees about Z).
    void resetTransform();

    // 1 when off; 2 for a mirror; the radial count when above 1; else 1.
    int32_t getCount() const;
    // The active preset's frame; its first column is the local axis.
    matrix getLocalTransform() const;
    vec4 getLocalAxis() const;
    vec3 getLocalOrigin() const;
    // Identity unless the active preset is custom and its tracked target exists.
    matrix getTrackedTransform() const;
    // The custom axis origin through the tracked transform; (0,0,0,0) for the presets.
    vec4 getAxisOrigin() const;
    // The local axis through the tracked transform, normalised (zero stays zero).
    vec3 getAxisVec() const;
    // Copy i's transform (copy 0 is the stroke itself): the reflection across the plane
    // through the axis origin, or the rotation by i/count of a turn about the axis.
    matrix getPreTransform(int32_t i) const;
    matrix getPostTransform(int32_t) const { return matrix(); }

    // The radial count into 1..maximum, an unknown type to Mirror, attachment angles
    // into -360..360 by whole turns (a NaN angle to 0); the matrices are rebuilt.
    void checkBounds(int32_t maximum);
    // FNV-1 over enabled, type, tracking, objectID, count, both presets, both matrices
    // and flip.
    uint64_t getHash() const;
    bool operator==(const BrushSymmetrySettings& other) const;

    JSONObject toJSON() const;
    // A missing key keeps its field.
    void fromJSON(const JSONObject& object);
};

}  // namespace qorv
