/*
 * Splits an image into tiles by working out columns and rows independently: a helper yields the
 * span of one part in one direction, and a double loop pairs the spans into tiles. The overlap is
 * clamped at the image's edges, so no tile reaches outside it.
 */
#include "render/final/FinalRenderTiles.h"

#include <algorithm>

namespace qorv {

namespace {

// One direction of the grid: the span of part k of `count` parts of edge `edge` over
// `total` pixels, with its overlap.
struct FinalRenderTileSpan {
    uint32_t start = 0, size = 0, skip = 0;
    float scale = 1.0f, offset = 0.0f;
};

FinalRenderTileSpan finalRenderTileSpan(uint32_t k, uint32_t count, uint32_t edge, uint32_t total, uint32_t overlap)
{
    FinalRenderTileSpan s;
    const bool last = k + 1 == count;
    const uint32_t remainder = total % edge;
    // A remainder of 0 means the last part is a full one: 2048 over 1024 gives two parts of 1024.
    uint32_t size = last && remainder ? remainder : edge;
    uint32_t start = k * edge;
    if (count > 1) {
        // Overlap on the inner sides only: once for the first and last parts, twice
        // for the ones between.
        if (k > 0) {
            start -= std::min(overlap, start);
            size += std::min(overlap, k * edge);
            s.skip = std::min(overlap, k * edge);
        }
        if (!last)
            size += std::min(overlap, total - (k + 1) * edge);
    }
    s.start = start;
    s.size = size;
    const float t = float(total);
    s.scale = t / float(size);
    // Solves (left + offset) * scale = -1 for the tile's left edge: part 1 of 2048 pixels at edge
    // 1024 and overlap 100 starts at 924 with size 1124, so the offset comes to -924 / 2048.
    s.offset = 1.0f - float(size) / t - 2.0f * float(k) * float(edge) / t + 2.0f * float(s.skip) / t;
    return s;
}

}  // namespace

FinalRenderTileGrid computeFinalRenderTiles(uint32_t width, uint32_t height, uint32_t tileEdge, uint32_t overlap)
{
    FinalRenderTileGrid grid;
    if (width == 0 || height == 0)
        return grid;
    tileEdge = std::max(tileEdge, 1u);
    // Capping the edge at the image size gives a small image one part that fits it exactly.
    const uint32_t w = std::min(width, tileEdge), h = std::min(height, tileEdge);
    grid.columns = (width + w - 1) / w;
    grid.rows = (height + h - 1) / h;
    grid.tiles.reserve(size_t(grid.columns) * grid.rows);
    for (uint32_t j = 0; j < grid.rows; ++j) {
        const FinalRenderTileSpan v = finalRenderTileSpan(j, grid.rows, h, height, overlap);
        for (uint32_t i = 0; i < grid.columns; ++i) {
            const FinalRenderTileSpan u = finalRenderTileSpan(i, grid.columns, w, width, overlap);
            FinalRenderTile tile;
            tile.column = i;
            tile.row = j;
            tile.x = u.start;
            tile.y = v.start;
            tile.width = u.size;
            tile.height = v.size;
            tile.skipX = u.skip;
            tile.skipY = v.skip;
            tile.cropScale[0] = u.scale;
            tile.cropScale[1] = v.scale;
            tile.cropOffset[0] = u.offset;
            tile.cropOffset[1] = v.offset;
            grid.tiles.push_back(tile);
        }
    }
    return grid;
}

}  // namespace qorv
