// Sets up an indirect sort on the GPU: reads the key count from word
// uSetupIndirectParams.x of bNumKeys, limits it to the capacity the scratch tables were
// made for (w; a larger count would write past them) and writes the constant record and
// the argument records of the passes: count and scatter at word 0, count-reduce and
// scan-add at 3, scan at 6, the tail copy up to the minimum count (z) at 9.
// Attachment 0: the constant record; 1: the argument records.
#include "sortCommon.h"

USE_INTERLOCKED_BUFFER(uConstants, 0);
USE_INTERLOCKED_BUFFER(uArgs, 1);
USE_RAWBUFFER(bNumKeys);
int4 uSetupIndirectParams;  // count index, thread-group limit, minimum count, capacity

uint ceilDiv(uint a, uint b) { return a / b + (a % b != 0u ? 1u : 0u); }

COMPUTE(1, 1, 1)
{
    uint capacity = (uint)uSetupIndirectParams.w;
    uint count = min(rawLoad(bNumKeys, (uint)uSetupIndirectParams.x), capacity);
    uint limit = max((uint)uSetupIndirectParams.y, 1u);
    uint minCount = min((uint)uSetupIndirectParams.z, capacity);
    uint blocks = ceilDiv(count, SORT_BLOCK);
    uint groups = min(blocks, limit);
    uint perGroup = blocks < limit ? 1u : blocks / limit;
    uint extra = blocks < limit ? 0u : blocks % limit;
    uint reduce = groups < SORT_REDUCE_SPAN ? SORT_BINS : SORT_BINS * ceilDiv(groups, SORT_REDUCE_SPAN);
    interlockedStore3(uConstants, 0u, uint3(count, perGroup, groups));
    interlockedStore3(uConstants, 3u, uint3(extra, reduce / SORT_BINS, reduce));
    interlockedStore3(uArgs, 0u, uint3(groups, 1u, 1u));
    interlockedStore3(uArgs, 3u, uint3(reduce, 1u, 1u));
    interlockedStore3(uArgs, 6u, uint3(1u, 1u, 1u));
    uint tail = ceilDiv(minCount > count ? minCount - count : 0u, SORT_THREADS);
    uint rows = ceilDiv(tail, 65535u);
    interlockedStore3(uArgs, 9u, uint3(rows > 1u ? 65535u : tail, max(rows, 1u), 1u));
}
