// Radix sort, pass 1: each group counts the digits of its keys into the sum table.
// Attachment 0: the sum table.
#include "sortCommon.h"

USE_INTERLOCKED_BUFFER(uSumTable, 0);
USE_RAWBUFFER(bParams);
USE_TYPEDBUFFER(uint, bSrcBuffer);
int uShiftBit;

groupshared uint sCounts[SORT_BINS];

COMPUTE(SORT_THREADS, 1, 1)
{
    SortParams p = sortParams(bParams);
    uint group = GROUP_ID.x;
    if (GROUP_INDEX < SORT_BINS)
        sCounts[GROUP_INDEX] = 0u;
    GroupMemoryBarrierWithGroupSync();
    uint2 range = sortGroupRange(p, group);
    // Counted in registers first (16 bits per bin hold a thread's share of any range
    // up to 2^16 * 128 keys; larger ranges go through in such slices), then added to
    // the group's counts once per bin: shared atomics are what costs.
    for (uint slice = range.x; slice < range.y; slice += 65535u * SORT_THREADS) {
        uint counts[8] = {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u};
        uint sliceEnd = min(range.y, slice + 65535u * SORT_THREADS);
        for (uint i = slice + GROUP_INDEX; i < sliceEnd; i += SORT_THREADS) {
            uint bin = sortDigit(bSrcBuffer[i], uShiftBit);
            counts[bin >> 1] += 1u << ((bin & 1u) * 16u);
        }
        for (uint b = 0u; b < SORT_BINS; ++b) {
            uint n = (counts[b >> 1] >> ((b & 1u) * 16u)) & 65535u;
            if (n != 0u) {
                uint previous;
                InterlockedAdd(sCounts[b], n, previous);
            }
        }
    }
    GroupMemoryBarrierWithGroupSync();
    if (GROUP_INDEX < SORT_BINS && group < p.numGroups)
        interlockedStore(uSumTable, GROUP_INDEX * p.numGroups + group, sCounts[GROUP_INDEX]);
}
