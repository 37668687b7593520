#pragma once

// The prepass permutations of the traced renderers: the hybrid prepass (whether it
// writes the shadow-catcher target) and the path tracer's G-buffer prepass (G-buffer and
// motion vectors). Each hash is its flag byte.

#include "render/SPPrepass.h"

#include <cstdint>

namespace qorv {

struct SceneRenderOptions;

class SPPrepassHybrid : public SPPrepass {
public:
    enum : uint8_t { OutputShadowCatcher = 1 };

    SPPrepassHybrid() = default;
    SPPrepassHybrid(const SceneRenderOptions& options, bool shadowCatcher);

    void makeDesc(ShaderResourceDesc& desc) const override;
};

class SPPrepassGBuffer : public ShaderPermutation {
public:
    enum : uint8_t { GBuffer = 1, MotionVectors = 2 };

    SPPrepassGBuffer() = default;
    explicit SPPrepassGBuffer(const SceneRenderOptions& options) : SPPrepassGBuffer(options, false) {}
    // Motion vectors when wanted and the options denoise temporally on the device
    // (the same test the path tracer's backing makes its motion target by).
    SPPrepassGBuffer(const SceneRenderOptions& options, bool motionVectorsWanted);

    void makeDesc(ShaderResourceDesc& desc) const override;
    uint64_t getHash() const override { return flags; }

    uint8_t flags = 0;
};

}  // namespace qorv
