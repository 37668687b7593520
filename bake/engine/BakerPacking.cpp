/*
 * Chooses field widths from the size of the scene, then packs and unpacks hit records with them.
 * encode and decode both derive their bit offsets from the same stored widths, so a record must be
 * decoded with the widths it was encoded with.
 */
#include "bake/engine/BakerPacking.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qorv {

// For 5 renderables and 1000 triangles the fields need 3 and 10 bits; the odd sum 13 grows the
// renderable field to 4, and the remaining 50 bits give 25 to each barycentric.
BakerPacking BakerPacking::compute(uint64_t renderableCount, uint64_t maxTriangles) {
    BakerPacking packing;
    packing.renderableBits = (uint32_t)std::bit_width(renderableCount);
    // floor(log2(t + 1)) + 1
    packing.triangleBits = (uint32_t)std::bit_width(maxTriangles + 1);
    if ((packing.renderableBits + packing.triangleBits) & 1)
        packing.renderableBits += 1;
    const uint32_t used = packing.renderableBits + packing.triangleBits;
    // The test keeps the unsigned subtraction from wrapping; a width of 0 makes usable() false.
    packing.barycentricBits = used < 64 ? (64 - used) / 2 : 0;
    packing.barycentricScale = (float)((1ull << packing.barycentricBits) - 1);
    return packing;
}

namespace {

uint64_t bakerPackingMask(uint32_t bits) {
    // Shifting a 64-bit value by 64 is undefined, so the full mask is a case of its own.
    return bits >= 64 ? ~0ull : (1ull << bits) - 1;
}

}  // namespace

void BakerPacking::encode(const Record& record, uint32_t words[2]) const {
    // In double: the float scale of a 31-bit field rounds up past the field.
    const double top = (double)bakerPackingMask(barycentricBits);
    // A weight of 1 maps to the field's largest value, not one past it, which the mask would cut
    // to 0.
    const auto quantise = [top](float w) { return (uint64_t)std::llround(std::clamp((double)w, 0.0, 1.0) * top); };
    // With widths 4, 10 and 25 the offsets are 4, 14 and 39: u crosses into word 1 and v ends at
    // bit 63.
    const uint32_t tOffset = renderableBits;
    const uint32_t uOffset = tOffset + triangleBits;
    const uint32_t vOffset = uOffset + barycentricBits;
    uint64_t value = (record.renderable & bakerPackingMask(renderableBits));
    if (triangleBits)
        value |= (record.triangle & bakerPackingMask(triangleBits)) << tOffset;
    if (barycentricBits) {
        value |= (quantise(record.u) & bakerPackingMask(barycentricBits)) << uOffset;
        value |= (quantise(record.v) & bakerPackingMask(barycentricBits)) << vOffset;
    }
    words[0] = (uint32_t)value;
    words[1] = (uint32_t)(value >> 32);
}

BakerPacking::Record BakerPacking::decode(const uint32_t words[2]) const {
    const uint64_t value = (uint64_t)words[0] | ((uint64_t)words[1] << 32);
    Record record;
    const uint32_t uOffset = renderableBits + triangleBits;
    record.renderable = (uint32_t)(value & bakerPackingMask(renderableBits));
    record.triangle = renderableBits < 64 ? (uint32_t)((value >> renderableBits) & bakerPackingMask(triangleBits)) : 0;
    // With no barycentric bits, u and v stay 0 and the division by a zero top is avoided.
    if (barycentricBits) {
        const double top = (double)bakerPackingMask(barycentricBits);
        record.u = (float)((double)((value >> uOffset) & bakerPackingMask(barycentricBits)) / top);
        record.v = (float)((double)((value >> (uOffset + barycentricBits)) & bakerPackingMask(barycentricBits)) / top);
    }
    return record;
}

}  // namespace qorv
