#pragma once

// The project-wide settings of the maps sync point layers derive from the composited
// surface (curvature, height, ambient occlusion); stored as the "SyncOpt" block.

#include "core/Serializer.h"

#include <cstdint>

namespace qorv {

struct SyncPointOptions {
    float curvatureContrast = 1.0f;
    float curvatureScale = 1.0f;
    float heightContrast = 1.0f;
    float heightScale = 1.0f;
    float occlusionContrast = 1.0f;
    float occlusionScale = 0.25f;
    // 0 "Low", 1 "Medium", 2 "High".
    uint32_t occlusionQuality = 1;

    void write(Serializer& serializer) const;
    // Absent block: nothing changes; absent fields keep their values.
    void read(Serializer& serializer);
};

}  // namespace qorv
