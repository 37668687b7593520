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
    for (uint i = range.x + GROUP_INDEX; i < range.y; i += SORT_THREADS) {
        uint previous;
        InterlockedAdd(sCounts[sortDigit(bSrcBuffer[i], uShiftBit)], 1u, previous);
    }
    GroupMemoryBarrierWithGroupSync();
    if (GROUP_INDEX < SORT_BINS && group < p.numGroups)
        interlockedStore(uSumTable, GROUP_INDEX * p.numGroups + group, sCounts[GROUP_INDEX]);
}
