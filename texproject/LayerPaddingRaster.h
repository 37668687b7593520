#pragma once

// The CPU half of a tile level's padding lookup: which triangle covers each texel, that
// map smeared outward into the empty band around the UV islands, the numbering of island
// and skirt texels, and the records the padding pass reads. Plain arrays, no device, so
// the lookup can be built and checked anywhere; LayerPaddingLUT uploads the result.
//
// Texel (x, y) covers tile-local UVs [x / width, (x + 1) / width) x [y / height,
// (y + 1) / height): row 0 is v = 0, as a UV raster through the viewport draws it.

#include "core/Vector.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Mesh;

// One triangle in UV space with its project-wide number (1 and up; 0 means none).
struct PaddingUVTriangle {
    vec2 uv[3];
    uint32_t number = 0;
    // The corners' object-space positions, where the mesh has them (for finding where
    // the surface runs on across a UV seam).
    vec3 position[3] = {};
    bool positioned = false;
};

// The record layouts the padding pass reads; their sizes are fixed by the lookup's
// buffers (8, 32 and 36 bytes).
struct PaddingIslandPixel {
    uint16_t x = 0, y = 0;
    uint32_t triangle = 0;
};
struct PaddingSkirtPixel {
    uint16_t x = 0, y = 0;
    uint16_t sourceX = 0, sourceY = 0;  // the island texel it copies
    uint32_t triangle = 0;              // the source texel's triangle
    uint32_t sourceIsland = 0;          // index of that texel among the island records
    float sourceU = 0.0f, sourceV = 0.0f;  // tile-local UV of the source texel's centre
    float distance = 0.0f;              // texels from the source
    uint32_t flags = 0;
};
struct PaddingSkirtReorientation {
    // Row-major rotation from the source texel's tangent frame to the skirt texel's; the
    // identity while skirts copy their own island.
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
static_assert(sizeof(PaddingIslandPixel) == 8, "island record is 8 bytes");
static_assert(sizeof(PaddingSkirtPixel) == 32, "skirt record is 32 bytes");
static_assert(sizeof(PaddingSkirtReorientation) == 36, "reorientation record is 36 bytes");

struct PaddingSeamEdge;

class LayerPaddingRaster {
public:
    // A mesh's triangles for the raster: `meshBase` numbers its first triangle; the
    // sub-range starts at index `firstIndex` and holds `indexCount` indices. Triangles
    // outside the tile are left to the raster's clipping. A mesh without UVs adds none.
    static void appendMeshTriangles(const Mesh& mesh, uint32_t meshBase, uint32_t firstIndex, uint32_t indexCount,
                                    std::vector<PaddingUVTriangle>& out);

    // Step 1: the triangle map. Tile mode 2 (UDIM) moves the tile's UVs to 0..1; other
    // modes wrap each triangle by the integer part of its centre. A texel belongs
    // to the last triangle drawn over its centre. Sizes of 0 or above 32768 are refused.
    bool rasterTriangles(uint32_t width, uint32_t height, int32_t tileU, int32_t tileV, int32_t tileMode,
                         const std::vector<PaddingUVTriangle>& triangles);
    // Step 2: `passes` rounds in which an empty texel takes the nearest source among its
    // eight neighbours' sources (the island texel they copy). Texels reached are skirt.
    void smear(uint32_t passes);
    // Steps 3 and 4: numbers island texels and skirt texels in row order and fills the
    // records and the skirt distance field.
    void buildRecords();
    // After buildRecords: a skirt texel beyond a seam edge of its source triangle (the
    // edge it lies farthest outside of, within the edge's span) copies, where there is
    // one, the island texel at the same place across the seam: its point in the edge's
    // frame carried to the neighbour's side of the edge. Its record then names that
    // texel, its triangle and island record, flag 1 is set, and its reorientation turns
    // the neighbour's UV directions into the source triangle's. The distance stays (it
    // limits the padding's reach). `offU`, `offV`: what is subtracted from coordinates
    // to place them on this tile (the UDIM tile, 0 otherwise). `seams` in the order
    // LayerPaddingSeams::findSeamEdges gives (by triangle, then edge). Returns the texels
    // moved.
    uint32_t continueAcrossSeams(const std::vector<PaddingUVTriangle>& triangles,
                                 const std::vector<PaddingSeamEdge>& seams, double offU, double offV);

    uint32_t width = 0, height = 0;
    std::vector<uint32_t> triangleMap;  // per texel: triangle number, 0 none
    std::vector<int32_t> source;        // per texel: the island texel (y x width + x) it copies, -1 none
    // Per texel: island texel i as i + 1, skirt texel j as -(j + 1), 0 neither.
    std::vector<float> indexMap;
    std::vector<PaddingIslandPixel> islandPixels;
    std::vector<PaddingSkirtPixel> skirtPixels;
    std::vector<PaddingSkirtReorientation> skirtReorientation;
    std::vector<float> skirtSDF;  // per skirt texel: its distance from the island, in texels

    bool isIsland(uint32_t x, uint32_t y) const { return triangleMap[size_t(y) * width + x] != 0; }
    bool isSkirt(uint32_t x, uint32_t y) const
    {
        const size_t i = size_t(y) * width + x;
        return triangleMap[i] == 0 && source[i] >= 0;
    }
};

}  // namespace qorv
