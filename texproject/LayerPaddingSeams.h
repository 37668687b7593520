#pragma once

// Where a tile's surface runs on across a UV seam: the triangle edges that another
// triangle shares in space (the same two corner positions) but not in the UV layout
// (other coordinates at either corner). Meshes split their vertices at UV seams, so
// the edges are matched by position, not by vertex index. Padding that continues the
// neighbouring island beyond an island's border starts from these edges. Pure CPU.

#include "core/Vector.h"
#include "texproject/LayerPaddingRaster.h"

#include <cstdint>
#include <vector>

namespace qorv {

struct PaddingSeamEdge {
    uint32_t triangle = 0;   // the triangle's number
    uint32_t edge = 0;       // 0: corners 0-1, 1: corners 1-2, 2: corners 2-0
    uint32_t neighbour = 0;  // the number of the triangle across the edge
    // The neighbour's coordinates at this edge's first and second corner, and at its
    // third corner (the neighbour's inner side of the edge).
    vec2 neighbourA, neighbourB, neighbourInner;
};

namespace LayerPaddingSeams {

// Every seam edge, once from each side, ordered by triangle number and edge. Triangles
// without positions, degenerate edges (both corners at one position) and edges shared
// by more than two triangles give none.
std::vector<PaddingSeamEdge> findSeamEdges(const std::vector<PaddingUVTriangle>& triangles);

}  // namespace LayerPaddingSeams
}  // namespace qorv
