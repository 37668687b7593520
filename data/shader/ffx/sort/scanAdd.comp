// Radix sort, pass 4: each reduce group turns its span of the sum table into exclusive
// prefix sums starting at its scanned reduced value: the first destination of every
// (bin, group). Attachment 0: the sum table.
#include "sortCommon.h"

USE_INTERLOCKED_BUFFER(uSumTable, 0);
USE_RAWBUFFER(bParams);
USE_RAWBUFFER(bScanScratch);

groupshared uint sScan[SORT_THREADS];
groupshared uint sCarry;

COMPUTE(SORT_THREADS, 1, 1)
{
    SortParams p = sortParams(bParams);
    uint r = GROUP_ID.x;
    uint bin = r / max(p.reducePerBin, 1u);
    uint part = r % max(p.reducePerBin, 1u);
    uint first = part * SORT_REDUCE_SPAN;
    uint end = min(first + SORT_REDUCE_SPAN, p.numGroups);
    if (GROUP_INDEX == 0u)
        sCarry = r < p.scanValues ? rawLoad(bScanScratch, r) : 0u;
    GroupMemoryBarrierWithGroupSync();
    for (uint base = first; base < end; base += SORT_THREADS) {
        uint i = base + GROUP_INDEX;
        uint value = i < end ? interlockedLoad(uSumTable, bin * p.numGroups + i) : 0u;
        sScan[GROUP_INDEX] = value;
        GroupMemoryBarrierWithGroupSync();
        for (uint stride = 1u; stride < SORT_THREADS; stride <<= 1) {
            uint add = GROUP_INDEX >= stride ? sScan[GROUP_INDEX - stride] : 0u;
            GroupMemoryBarrierWithGroupSync();
            sScan[GROUP_INDEX] += add;
            GroupMemoryBarrierWithGroupSync();
        }
        uint carry = sCarry;
        if (i < end)
            interlockedStore(uSumTable, bin * p.numGroups + i, carry + sScan[GROUP_INDEX] - value);
        GroupMemoryBarrierWithGroupSync();
        if (GROUP_INDEX == SORT_THREADS - 1u)
            sCarry = carry + sScan[GROUP_INDEX];
        GroupMemoryBarrierWithGroupSync();
    }
}
