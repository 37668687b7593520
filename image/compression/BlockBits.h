#pragma once

// A cursor over the bits of a 16-byte BC6H or BC7 block, lowest bit of byte 0 first,
// as both formats lay out their fields.

#include <cstdint>

namespace qorv::bc {

class BlockBits {
public:
    // Reads or writes from bit 0 of `bytes`; put() only sets bits, so a block written
    // this way starts zeroed.
    explicit BlockBits(uint8_t* bytes) : mBytes(bytes) {}
    uint32_t get(uint32_t count)
    {
        uint32_t value = 0;
        for (uint32_t i = 0; i < count; ++i, ++mAt)
            value |= (uint32_t)(mBytes[mAt >> 3] >> (mAt & 7) & 1) << i;
        return value;
    }
    void put(uint32_t value, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i, ++mAt)
            if (value >> i & 1)
                mBytes[mAt >> 3] |= (uint8_t)(1u << (mAt & 7));
    }

private:
    uint8_t* mBytes;
    uint32_t mAt = 0;
};

}  // namespace qorv::bc
