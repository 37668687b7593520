#pragma once
// What a layer's mask covers on one UDIM tile: a 16 x 16 block coverage map, the mean
// mask value inside the covered blocks, and the mask kept compactly (the covered blocks
// as a sparse texture array, or one plain texture) with the keys it was built under.
// The compositor fills an entry after rendering a layer's mask; the layer intersects the
// entries along its ancestors (Layer::getEffectiveMaskCoverage) to skip empty blocks.
//
// Main thread only (device work). Entries live in Layer::maskCache, never copied: the
// textures are released with the entry.

#include "core/SmartReference.h"
#include "geometry/SparseData.h"
#include "image/BufferDesc.h"
#include "image/texture/SparseTextureArray.h"
#include "image/texture/TextureResource.h"

#include <cstdint>
#include <functional>

namespace rux {
class Texture;
}

namespace qorv {

class Layer;
struct UDIMTile;

class LayerCacheMask {
public:
    using Coverage = SparseData_t<16, 16>;
    static constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
    // The key of a coverage set up before any mask was measured.
    static constexpr uint64_t kUnmeasuredKey = ~0ull;

    LayerCacheMask();
    LayerCacheMask(const LayerCacheMask&) = delete;
    LayerCacheMask& operator=(const LayerCacheMask&) = delete;

    uint32_t chunkValues[256] = {};  // block values of the last chunk map; 0 is empty
    Coverage coverage;               // the layer's own mask on the tile
    float pixelCoverage = 0.0f;      // mean mask value inside the covered blocks
    float lastCoverage = 0.0f;       // effective coverage the compact mask was built for
    uint64_t lastHash = kFnvBasis;
    SparseTextureArray sparseArray;
    SmartReference<TextureResource> cachedMask;
    uint64_t sourceHashA = kFnvBasis;
    uint64_t sourceHashB = kFnvBasis;
    uint64_t lastKey = 0;

    // Full coverage under the unmeasured key; pixel and last coverage 1. Mask bytes and
    // chunk values are left as they are.
    void initMaskCoverage();
    // Measures the mask texture: its 16 x 16 chunk map becomes `chunkValues` and
    // `coverage` (keyed by the layer's mask hash), its mean inside the covered blocks
    // `pixelCoverage`. A size that is not a multiple of 16 stays full (no block is ever
    // skipped); a layer without mask children is full, or empty for a solid black base,
    // without a GPU pass. A failed measurement leaves the full coverage.
    void updateMaskCoverageFromCachedMask(const Layer& layer, const UDIMTile& tile, const rux::Texture* mask);
    // Keeps the blocks of `texture` that the coverage marks as the sparse array (8-bit
    // chunks; under switch 2 chunks of equal block values share one) and drops the
    // plain cached mask.
    void sparsifyCachedMask(const Coverage& kept, rux::Texture* texture, bool aligned64);
    // The compositor's converting copy (texture, its format, source, the source's
    // format): this library sits below the compositor that owns the copy shaders.
    using MaskCopy = std::function<void(rux::Texture* target, const ChannelFormat& targetFormat,
                                        const rux::Texture* source, const ChannelFormat& sourceFormat)>;
    // Measures the mask (updateMaskCoverageFromCachedMask), then keeps it compactly
    // (sparsifyCompressMaskCache). Always true.
    bool renderSparseMask(const Layer& layer, const UDIMTile& tile, const MaskCopy& copy, rux::Texture* mask,
                          rux::Texture* second, uint64_t a, uint64_t b);
    // Keeps the mask in the most compact form that still holds the bytes the frame
    // composited with (the compositor serves it in place of the mask in later frames):
    // a 1 x 1 black R8 texture when the layer's own coverage is empty, else a plain copy
    // at 8 bits or fewer (never block-compressed). A mask of more bits is first reduced
    // into `second` (R8), from which the kept form is made (without `second`, the plain
    // copy is a reduction). Records the effective coverage's key, hash and coverage and
    // the two source values. Always true.
    bool sparsifyCompressMaskCache(const Layer& layer, const UDIMTile& tile, const MaskCopy& copy, rux::Texture* mask,
                                   rux::Texture* second, uint64_t a, uint64_t b);
    // After a composite: rebuilds the sparse array from the plain cached mask when the
    // effective coverage changed since it was built. True when it rebuilt.
    bool retrySparsifyMasks(const Layer& layer, const UDIMTile& tile);
};

}  // namespace qorv
