#pragma once

// First-fit allocation of runs of slots in a bitmap: the slot numbers of the global
// (bindless) resource table. Slot i is bit 7 - (i mod 8) of byte i / 8; a set bit means
// taken. Not thread-safe.

#include <cstdint>

namespace rux {

struct BitmapAllocator {
    static constexpr uint32_t kInvalid = 0xFFFFFFFFu;

    uint8_t* bits = nullptr;
    uint32_t byteCount = 0;
    uint32_t firstFree = 0; // no free slot lies below it
    uint32_t freeCount = 0;
    uint32_t end = 0; // one past the highest taken slot

    BitmapAllocator() = default;
    ~BitmapAllocator();
    BitmapAllocator(const BitmapAllocator&) = delete;
    BitmapAllocator& operator=(const BitmapAllocator&) = delete;

    // The first slot of a run of count free slots, now taken; kInvalid when there is none.
    uint32_t allocate(uint32_t count);
    // Frees a run; ignored for count 0 or a run beyond the bitmap. Slots that were
    // already free are not counted twice.
    void deallocate(uint32_t first, uint32_t count);
    // Grows to at least slots (whole bytes); never shrinks.
    bool resize(uint32_t slots);

    uint32_t slotCount() const { return byteCount * 8; }
    bool taken(uint32_t slot) const
    {
        return slot < slotCount() && (bits[slot / 8] & (0x80u >> (slot % 8)));
    }
};

} // namespace rux
