#pragma once
// The smudge tool's skirt tables (SmudgeTool::BindlessGBufferSkirtData).
//
// Main thread only.

#include "image/texture/TextureResourceSet.h"
#include "rux/src/AccelerationStructure.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qorv {

class GBuffer;

// What the smudge's dab composite reads the texture-space G-buffers' skirt data of
// any tile through (SmudgeSkirtData.cpp), without binding them one by one: per
// compact tile index l = (t / 10) columns + t mod 10 (t = u + 10 v, below 256) the
// global resource indices of the tile's raster skirt index map, skirt pixels and skirt
// reorientation buffers (level 0) and its skirt size (2l width, 2l + 1 height; 0 where
// the tile has none). A stack texel in a tile's skirt (the band round its UV islands)
// is read as the island texel its skirt record names, so what the dab picks up beside
// an island's edge is the island's paint, never what lies unpainted beyond it.
struct GBufferSkirtData {
    static constexpr uint32_t kSlots = 256;
    rux::GlobalBindingSet set;
    std::array<int32_t, kSlots> skirtIndexMaps{};
    std::array<int32_t, kSlots> skirtPixels{};
    std::array<int32_t, kSlots> skirtReorientation{};
    std::array<int32_t, 2 * kSlots> sizes{};
    int32_t grid[2] = {0, 0};  // the project's tile rows and columns
    // Tiles with skirt data in the tables.
    uint32_t tiles = 0;

    // The tile's compact index for a grid of `columns` columns; -1 at 256 or beyond.
    static int32_t compactIndex(const UDIMTile& tile, int32_t columns);
    // Zeroes the tables and fills them from the G-buffers (null ones and those without
    // seam data at level 0 are left out); a tile past the tables is skipped with one
    // warning a fill. Then makes the binding set over the listed textures and buffers.
    void initialize(const std::vector<const GBuffer*>& gbuffers, int32_t rows, int32_t columns);
    // Binds the set and the tables ("uSkirtIndexMaps", "uSkirtPixels",
    // "uSkirtReorientation": 256 ints; "uSkirtSizes": 512; "uSkirtGrid": rows and
    // columns).
    void bind();
    void unbind() { set.unbind(); }
};

}  // namespace qorv
