#pragma once
// How a brush stroke or a decal repeats itself: off, mirrored once across a plane of the
// first attachment frame, or repeated radially about that frame's axis. The axis presets
// pick the frame's axis (0 X, 1 Y, 2 Z) the mirror plane is normal to and the radial
// copies turn about. Main thread.

#include "core/Matrix.h"
#include "scene/SceneTransform.h"

#include <cstdint>

namespace qorv {

struct BrushSymmetrySettings {
    enum Type : int32_t { Mirror = 0, Radial = 1 };
    // The radial count a decal or brush accepts.
    static constexpr int32_t kMaxRadialCount = 8192;

    bool enabled = false;
    int32_t type = Mirror;
    int32_t tracking = 0;  // not stored
    uint64_t objectId = 0;
    int32_t radialCount = 4;
    bool flip = false;
    int32_t axisPreset[2] = {0, 1};
    SceneTransform attachment[2];

    // 1 when off; 2 for a mirror; the radial count (when above 1) for radial copies.
    int32_t getCount() const;
    // Copy i's transform in object space (identity for copy 0 and beyond the count).
    matrix getPreTransform(int32_t i) const;
    // The radial count into 1..maximum, the type into its two values, the axis presets
    // into 0..2, the attachment angles into (-360, 360).
    void checkBounds(int32_t maximum);
    // FNV-1 over what changes the copies (not tracking).
    uint64_t getHash() const;
};

}  // namespace qorv
