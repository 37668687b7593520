// Radix sort, pass 3: one group turns the reduced table into its exclusive prefix sums,
// in place (bin-major order, so every bin starts after all keys of smaller digits).
// Attachment 0: the reduced table.
#include "sortCommon.h"

USE_INTERLOCKED_BUFFER(uReduced, 0);
USE_RAWBUFFER(bParams);

groupshared uint sScan[SORT_THREADS];
groupshared uint sCarry;

COMPUTE(SORT_THREADS, 1, 1)
{
    SortParams p = sortParams(bParams);
    if (GROUP_INDEX == 0u)
        sCarry = 0u;
    GroupMemoryBarrierWithGroupSync();
    for (uint base = 0u; base < p.scanValues; base += SORT_THREADS) {
        uint i = base + GROUP_INDEX;
        uint value = i < p.scanValues ? interlockedLoad(uReduced, i) : 0u;
        sScan[GROUP_INDEX] = value;
        GroupMemoryBarrierWithGroupSync();
        for (uint stride = 1u; stride < SORT_THREADS; stride <<= 1) {
            uint add = GROUP_INDEX >= stride ? sScan[GROUP_INDEX - stride] : 0u;
            GroupMemoryBarrierWithGroupSync();
            sScan[GROUP_INDEX] += add;
            GroupMemoryBarrierWithGroupSync();
        }
        uint carry = sCarry;
        if (i < p.scanValues)
            interlockedStore(uReduced, i, carry + sScan[GROUP_INDEX] - value);
        GroupMemoryBarrierWithGroupSync();
        if (GROUP_INDEX == SORT_THREADS - 1u)
            sCarry = carry + sScan[GROUP_INDEX];
        GroupMemoryBarrierWithGroupSync();
    }
}
