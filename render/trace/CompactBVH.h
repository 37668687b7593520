#pragma once

// The flat hierarchy layouts the trace shaders walk, and the primitive references
// the builder's leaves point at.

#include "core/Array.h"

#include <cstdint>

namespace qorv {

// One primitive reference of a leaf.
struct BVHRef {
    uint32_t primitiveId = 0;
    uint32_t geometryId = 0;
};

// A two-wide node as the shaders read it (64 bytes): the boxes of both children in
// interleaved lower/upper pairs per axis, then per child an info and an index word.
//
// Child info and index:
//   interior node              info 0xFFFFFFFF, index of the child's record
//   leaf of one primitive      info geometry & 0x0FFFFFFF, index the primitive id
//   leaf of n >= 2, one geom.  info (n - 1) << 27 | geometry & 0x03FFFFFF,
//                              index the position of its n primitive ids
//   leaf of n >= 2, mixed      info (n - 1) << 27 | 1 << 26, index the position of
//                              its n (primitive id, geometry id) pairs
//   absent                     info 0, index 0
struct CompactBVH2Node {
    static constexpr uint32_t kInterior = 0xFFFFFFFFu;
    static constexpr uint32_t kMixedBit = 1u << 26;
    static constexpr uint32_t kCountShift = 27;

    // Per child c: lowerX = bounds[0][c][0], upperX = bounds[0][c][1], y and z alike.
    float bounds[3][2][2] = {};
    uint32_t info[2] = {};
    uint32_t index[2] = {};

    float lower(uint32_t child, uint32_t axis) const { return bounds[axis][child][0]; }
    float upper(uint32_t child, uint32_t axis) const { return bounds[axis][child][1]; }
    void setBox(uint32_t child, const float lo[3], const float hi[3])
    {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            bounds[axis][child][0] = lo[axis];
            bounds[axis][child][1] = hi[axis];
        }
    }
};
static_assert(sizeof(CompactBVH2Node) == 64, "the trace shaders read 64-byte nodes");

template <class Node>
struct CompactBVH {
    Array<Node> nodes;
    Array<uint32_t> primitives;
};

}  // namespace qorv
