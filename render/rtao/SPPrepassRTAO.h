#pragma once

// The prepass permutation of the ray-traced ambient-occlusion renderer: whether the
// prepass writes motion vectors, which only the GPU denoiser's temporal filter reads.

#include "render/ShaderPermutation.h"

#include <cstdint>

namespace qorv {

struct SceneRenderOptions;

class SPPrepassRTAO : public ShaderPermutation {
public:
    enum : uint8_t { MotionVectors = 1 };

    SPPrepassRTAO() = default;
    // Motion vectors when wanted, the denoiser is the GPU's (mode 2) and temporal.
    SPPrepassRTAO(const SceneRenderOptions& options, bool motionVectorsWanted);

    // "COMPUTE_MOTION_VECTOR" and "PrepassMotionVectors" with motion vectors.
    void makeDesc(ShaderResourceDesc& desc) const override;
    uint64_t getHash() const override { return flags; }

    uint8_t flags = 0;
};

}  // namespace qorv
