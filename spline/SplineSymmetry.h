#pragma once
// The symmetry a spline keeps its shapes in: one mirror plane or n radial copies about
// an axis, as the layer that owns the spline derives them from its brush symmetry
// settings (the spline core sits below the brushes, so it takes the derived values:
// the copies' transforms, the axis and the settings' hash). Main thread.

#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>
#include <vector>

namespace qorv {

struct SplineSymmetry {
    enum Type : int32_t { Mirror = 0, Radial = 1 };

    bool enabled = false;
    int32_t type = Mirror;
    // A point on the mirror plane (or the radial axis) and the plane's normal (the axis).
    vec4 origin{0.0f, 0.0f, 0.0f, 1.0f};
    vec3 axis{1.0f, 0.0f, 0.0f};
    // Copy i's transform; copy 0 (the shape itself) is the identity and is not listed.
    std::vector<matrix> copies;
    // The hash of the settings these values came from (enters the spline's hash).
    uint64_t hash = 0;

    // The settings' own stored fields, kept as a file holds them: the spline writes
    // them in its blocks and the layer rebuilds its settings, and these values, from
    // them. Slot 0 is the mirror's frame, slot 1 the radial one's.
    struct StoredFrame {
        matrix xform;
        vec3 translation{0.0f, 0.0f, 0.0f};
        vec3 rotation{0.0f, 0.0f, 0.0f};
        vec3 scale{1.0f, 1.0f, 1.0f};
        vec3 pivot{0.0f, 0.0f, 0.0f};
        // Translation, rotation and scale were all read (else the frame is xform).
        bool hasComponents = true;
        int32_t axisPreset = 0;
        bool operator==(const StoredFrame&) const = default;
    };
    StoredFrame frames[2];
    int32_t radialCount = 2;
    uint64_t objectID = 0;

    // 1 when off, else the copies with the shape itself.
    int32_t getCount() const { return enabled ? int32_t(copies.size()) + 1 : 1; }
    // The identity for 0 or an index without a copy.
    matrix getPreTransform(int32_t i) const
    {
        return i > 0 && size_t(i) <= copies.size() ? copies[size_t(i - 1)] : matrix();
    }
    bool operator==(const SplineSymmetry&) const = default;
};

}  // namespace qorv
