#pragma once

// The lighting permutation of the raster path: which light shapes the lighting pass
// handles, and whether it reads the indirect lighting mask. The hash is the flag byte
// (bits 0 to 2).

#include "core/Slice.h"
#include "render/ShaderPermutation.h"

#include <cstdint>

namespace qorv {

class Light;

class SPLighting : public ShaderPermutation {
public:
    enum : uint8_t { IndirectLightingMask = 1, SceneHasSphereLights = 2, SceneHasRectLights = 4 };

    SPLighting() = default;
    // The shapes present among the lights; never the indirect mask, which the raster
    // renderer sets on a copy for the passes that read it.
    explicit SPLighting(Slice<const Light* const> lights);

    void makeDesc(ShaderResourceDesc& desc) const override;
    uint64_t getHash() const override { return flags & 7u; }

    uint8_t flags = 0;
};

}  // namespace qorv
