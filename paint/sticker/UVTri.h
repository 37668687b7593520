#pragma once
// One mesh triangle laid out in a sticker's unit square (u and v from 0 to 1, the
// sticker's centre at 0.5, 0.5): its world positions, its mesh attributes and where its
// three corners land in the square. A plain record, copied by value.

#include "core/Vector.h"

#include <cstdint>

namespace qorv {

struct UVTri {
    vec4 worldPos[3];   // the sub-mesh's world transform applied to the object position
    vec4 meshUV[3];     // mesh texture coordinate in x, y; w = 1
    vec4 normal[3];     // object space, w = 0
    vec4 tangent[3];    // object space, w = 0
    vec4 bitangent[3];  // object space, w = 0
    int32_t triangle = -1;  // mesh triangle index over the whole mesh
    // Distance rank from the sticker's centre: the ray point that placed it (0 for the
    // start triangle), or the rank of the triangle it was unfolded from plus 1.
    int32_t step = 9999;
    vec4 stickerUV[3];  // (u, v, 0, 1)

    // Half the parallelogram area spanned by the sticker corners around corner 1.
    float UVArea() const;
    // Whether the two triangles overlap in the sticker square (touching does not count).
    bool testUVsIntersection(const UVTri& other) const;
    // Whether the corners run clockwise in u, v (the layout turned over here); a
    // degenerate triangle is not flipped.
    bool isFlipped() const;

    // Sorting order: higher steps first, so an ascending list ends with its lowest steps.
    bool operator<(const UVTri& other) const { return step > other.step; }
};

}  // namespace qorv
