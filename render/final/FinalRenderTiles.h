#pragma once

// The tile grid of a final render: images larger than the largest tile edge T render
// in tiles of at most T x T (plus their overlap), row by row, left to right, each
// through the whole camera frustum cropped to its part of the image.

#include <cstdint>
#include <vector>

namespace qorv {

struct FinalRenderTile {
    uint32_t column = 0, row = 0;
    // Pixel rectangle, overlap included; x from the left edge, y from the bottom row.
    uint32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    // The leading overlap to skip when the tile is copied into the whole image.
    uint32_t skipX = 0, skipY = 0;
    // The cropped projection: scale (W / tile width, H / tile height) and offset.
    float cropScale[2] = {1.0f, 1.0f};
    float cropOffset[2] = {0.0f, 0.0f};
};

struct FinalRenderTileGrid {
    uint32_t columns = 0, rows = 0;
    std::vector<FinalRenderTile> tiles;  // row by row, left to right
    bool tiled() const { return tiles.size() > 1; }
};

// Tiles of at most `tileEdge` pixels (at least 1) over width x height; the overlap
// applies only in a direction with two tiles or more. Empty for a zero size.
FinalRenderTileGrid computeFinalRenderTiles(uint32_t width, uint32_t height, uint32_t tileEdge, uint32_t overlap);

}  // namespace qorv
