// Radix sort, pass 2: each reduce group sums up to 512 entries of one bin of the sum
// table. Attachment 0: the reduced table.
#include "sortCommon.h"

USE_INTERLOCKED_BUFFER(uReduced, 0);
USE_RAWBUFFER(bParams);
USE_RAWBUFFER(bSumTable);

groupshared uint sSums[SORT_THREADS];

COMPUTE(SORT_THREADS, 1, 1)
{
    SortParams p = sortParams(bParams);
    uint r = GROUP_ID.x;
    uint bin = r / max(p.reducePerBin, 1u);
    uint part = r % max(p.reducePerBin, 1u);
    uint first = part * SORT_REDUCE_SPAN;
    uint end = min(first + SORT_REDUCE_SPAN, p.numGroups);
    uint sum = 0u;
    for (uint i = first + GROUP_INDEX; i < end; i += SORT_THREADS)
        sum += rawLoad(bSumTable, bin * p.numGroups + i);
    sSums[GROUP_INDEX] = sum;
    GroupMemoryBarrierWithGroupSync();
    for (uint stride = SORT_THREADS / 2u; stride > 0u; stride >>= 1) {
        if (GROUP_INDEX < stride)
            sSums[GROUP_INDEX] += sSums[GROUP_INDEX + stride];
        GroupMemoryBarrierWithGroupSync();
    }
    if (GROUP_INDEX == 0u && r < p.scanValues)
        interlockedStore(uReduced, r, sSums[0]);
}
