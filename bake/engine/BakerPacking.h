#pragma once

// The packing of one intersection record (source renderable, triangle, two
// barycentric coordinates) into the 64 bits of a texel of the intersections texture.

#include <cstdint>

namespace qorv {

struct BakerPacking {
    uint32_t renderableBits = 0;
    uint32_t triangleBits = 0;
    uint32_t barycentricBits = 0;
    float barycentricScale = 0.0f;  // 2^barycentricBits - 1

    // Widths for `renderableCount` source renderables (the stored field holds index + 1,
    // 0 meaning no hit) whose largest mesh has `maxTriangles` triangles. Renderable and
    // triangle widths are kept even in sum so the two barycentrics split the rest.
    static BakerPacking compute(uint64_t renderableCount, uint64_t maxTriangles);
    // False when the record leaves fewer than 8 bits per barycentric coordinate: the
    // meshes are too large to bake with usable precision.
    bool usable() const { return barycentricBits >= 8; }

    // One texel's record unpacked. `renderable` is the source renderable's index + 1
    // (0: the texel's ray met no source); u and v are the barycentric weights of the
    // triangle's second and third corners.
    struct Record {
        uint32_t renderable = 0;
        uint32_t triangle = 0;
        float u = 0.0f;
        float v = 0.0f;
    };
    // Bit order from the low bit of word 0 on: renderable, triangle, u, v (a field may
    // straddle the two words). The trace shader (data/shader/bake/intersectTrace.frag)
    // writes the same layout; values wider than their field are cut to it.
    void encode(const Record& record, uint32_t words[2]) const;
    Record decode(const uint32_t words[2]) const;
};

}  // namespace qorv
