#pragma once

// The region shapes of the BC6H and BC7 partition tables turned upside down, for the row
// flips of their blocks. Built once (thread-safe static initialisation); any thread.

#include <cstdint>

namespace qorv::bc {

// The pixel that lands on pixel i when the first `rows` rows of a block reverse.
inline uint32_t flipSource(uint32_t i, uint32_t rows)
{
    const uint32_t y = i / 4;
    return y < rows ? (rows - 1 - y) * 4 + i % 4 : i;
}

// The shape of the moved regions among the table's first `count` shapes and the new
// number of each old region; shape -1 when the table has none.
struct ShapeMatch {
    int shape = -1;
    uint8_t region[3] = {0, 1, 2};
};
// regions 2 (count 32 or 64) or 3 (count 16 or 64); rows 2 to 4.
const ShapeMatch& flippedShape(int regions, uint32_t count, uint32_t rows, uint32_t shape);

}  // namespace qorv::bc
