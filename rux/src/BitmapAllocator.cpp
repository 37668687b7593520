/*
 * Hands out and takes back runs of slots by scanning and flipping bits. allocate searches upward
 * from firstFree, while deallocate and resize keep that hint, end and freeCount in step with the
 * bits. The three values must change together with the bitmap: a firstFree that is too high would
 * hide free slots from the search.
 */
#include "rux/src/BitmapAllocator.h"

#include <cstdlib>
#include <cstring>

namespace rux {

BitmapAllocator::~BitmapAllocator() { free(bits); }

uint32_t BitmapAllocator::allocate(uint32_t count)
{
    if (count == 0 || count > freeCount)
        return kInvalid;
    const uint32_t slots = slotCount();
    uint32_t runStart = 0, runLength = 0;
    // Rounded down to a byte boundary so that whole bytes can be tested at once: a firstFree of 10
    // starts the scan at slot 8, and slots 8 and 9 are then passed as taken.
    uint32_t slot = (firstFree / 8) * 8;
    while (slot < slots) {
        const uint8_t byte = bits[slot / 8];
        if (byte == 0 && slot % 8 == 0) {
            // A whole free byte.
            if (!runLength)
                runStart = slot;
            runLength += 8;
            slot += 8;
        } else if (byte == 0xFF && slot % 8 == 0) {
            runLength = 0;
            slot += 8;
            continue;
        } else {
            if (byte & (0x80u >> (slot % 8))) {
                runLength = 0;
            } else {
                if (!runLength)
                    runStart = slot;
                ++runLength;
            }
            ++slot;
        }
        if (runLength >= count)
            break;
    }
    if (runLength < count)
        return kInvalid;

    // The run found may be longer than count, as free bytes add 8 slots at a time; only count
    // slots are taken.
    for (uint32_t i = runStart; i < runStart + count; ++i)
        bits[i / 8] |= (uint8_t)(0x80u >> (i % 8));
    if (runStart == firstFree) {
        uint32_t next = runStart + count;
        while (next < slots && taken(next))
            ++next;
        firstFree = next;
    }
    if (runStart + count > end)
        end = runStart + count;
    freeCount -= count;
    return runStart;
}

void BitmapAllocator::deallocate(uint32_t first, uint32_t count)
{
    // Compared by subtraction because first + count could wrap around.
    if (count == 0 || first >= slotCount() || count > slotCount() - first)
        return;
    uint32_t cleared = 0;
    for (uint32_t i = first; i < first + count; ++i) {
        const uint8_t mask = (uint8_t)(0x80u >> (i % 8));
        if (bits[i / 8] & mask) {
            bits[i / 8] &= (uint8_t)~mask;
            ++cleared;
        }
    }
    if (first < firstFree)
        firstFree = first;
    if (first + count == end) {
        uint32_t last = first;
        while (last > 0 && !taken(last - 1))
            --last;
        end = last;
    }
    freeCount += cleared;
}

bool BitmapAllocator::resize(uint32_t slots)
{
    // Widened to 64 bits so that adding 7 cannot overflow. 20 slots need 3 bytes, which gives 24.
    const uint32_t bytes = (uint32_t)(((uint64_t)slots + 7) / 8);
    if (bytes <= byteCount)
        return true;
    // If realloc fails the old block is still valid, so bits is replaced only after the check.
    auto* grown = (uint8_t*)realloc(bits, bytes);
    if (!grown)
        return false;
    memset(grown + byteCount, 0, bytes - byteCount);
    if (firstFree >= byteCount * 8) {
        // Every old slot was taken: the first new one is free.
        firstFree = byteCount * 8;
    }
    freeCount += (bytes - byteCount) * 8;
    bits = grown;
    byteCount = bytes;
    return true;
}

} // namespace rux
