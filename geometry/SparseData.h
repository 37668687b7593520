#pragma once
// The least of the texture project's sparse block mask that the sparse mesh
// reads: a tile divided into X x Y blocks, one flag per block, row by row.
// (The texture project model owns the full type.)

#include "core/Serializer.h"

#include <cstdint>

namespace qorv {

template <uint32_t X, uint32_t Y>
struct SparseData_t {
    static constexpr uint32_t xCount = X;
    static constexpr uint32_t yCount = Y;
    uint8_t mask[X * Y] = {}; // 0 or 1

    uint32_t setCount() const
    {
        uint32_t n = 0;
        for (uint8_t m : mask)
            n += m != 0;
        return n;
    }
    // Some but not all blocks are set.
    bool partial() const
    {
        const uint32_t n = setCount();
        return n != 0 && n != X * Y;
    }
    // 0 for an empty mask, 1 for a full one, else the FNV-1 hash of the flags.
    uint64_t hash() const
    {
        const uint32_t n = setCount();
        if (n == 0)
            return 0;
        if (n == X * Y)
            return 1;
        return Serializer::hash64(mask, sizeof mask);
    }
};

} // namespace qorv
