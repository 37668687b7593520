#pragma once

// The prepass permutation of the raster path: which G-buffer outputs the prepass
// writes. The hash is the flag byte (bits 0 to 2).

#include "core/Slice.h"
#include "render/ShaderPermutation.h"

#include <cstdint>

namespace qorv {

struct SceneRenderOptions;

class SPPrepass : public ShaderPermutation {
public:
    enum : uint8_t { OutputNormals = 1, OutputAlbedo = 2, OutputReflectivityGloss = 4 };

    SPPrepass() = default;
    // The outputs the options' screen-space passes and component mode need, plus
    // normals when the caller wants them.
    SPPrepass(const SceneRenderOptions& options, bool wantNormals, bool componentNormals);

    void makeDesc(ShaderResourceDesc& desc) const override;
    uint64_t getHash() const override { return flags & 7u; }

    uint8_t flags = 0;
};

}  // namespace qorv
