#include "bake/engine/BakerPacking.h"

#include <bit>

namespace qorv {

BakerPacking BakerPacking::compute(uint64_t renderableCount, uint64_t maxTriangles) {
    BakerPacking packing;
    packing.renderableBits = (uint32_t)std::bit_width(renderableCount);
    // floor(log2(t + 1)) + 1
    packing.triangleBits = (uint32_t)std::bit_width(maxTriangles + 1);
    if ((packing.renderableBits + packing.triangleBits) & 1)
        packing.renderableBits += 1;
    const uint32_t used = packing.renderableBits + packing.triangleBits;
    packing.barycentricBits = used < 64 ? (64 - used) / 2 : 0;
    packing.barycentricScale = (float)((1ull << packing.barycentricBits) - 1);
    return packing;
}

}  // namespace qorv
