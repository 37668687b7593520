// Radix sort, pass 5: each group moves its keys (and with kRS_ValueCopy their values)
// to their places, keeping the order of equal digits (a stable pass). Keys go through
// in chunks of 128; a key's place is its bin's next destination plus the number of
// earlier keys of the chunk with the same digit, found by a scan of one-hot digit
// counts packed 8 bits per bin. Attachment 0: destination keys; 1: destination values.
#include "sortCommon.h"

USE_LOADSTORE_TYPEDBUFFER(uint, uDstKeys, 0);
#ifdef kRS_ValueCopy
USE_LOADSTORE_TYPEDBUFFER(uint, uDstValues, 1);
USE_TYPEDBUFFER(uint, bSrcPayload);
#endif
USE_RAWBUFFER(bParams);
USE_TYPEDBUFFER(uint, bSrcBuffer);
USE_RAWBUFFER(bSumTable);
int uShiftBit;

groupshared uint4 sScan[SORT_THREADS];
groupshared uint sNext[SORT_BINS];

uint packedField(uint4 v, uint bin)
{
    uint word = bin >> 2;
    uint w = word == 0u ? v.x : (word == 1u ? v.y : (word == 2u ? v.z : v.w));
    return (w >> ((bin & 3u) * 8u)) & 255u;
}

COMPUTE(SORT_THREADS, 1, 1)
{
    SortParams p = sortParams(bParams);
    uint group = GROUP_ID.x;
    if (GROUP_INDEX < SORT_BINS)
        sNext[GROUP_INDEX] = group < p.numGroups ? rawLoad(bSumTable, GROUP_INDEX * p.numGroups + group) : 0u;
    GroupMemoryBarrierWithGroupSync();
    uint2 range = sortGroupRange(p, group);
    for (uint base = range.x; base < range.y; base += SORT_THREADS) {
        uint i = base + GROUP_INDEX;
        bool live = i < range.y;
        uint key = live ? bSrcBuffer[i] : 0u;
        uint bin = sortDigit(key, uShiftBit);
        // At most 128 keys a chunk: every packed count fits its 8 bits.
        uint one = live ? (1u << ((bin & 3u) * 8u)) : 0u;
        uint word = bin >> 2;
        uint4 mine = uint4(word == 0u ? one : 0u, word == 1u ? one : 0u, word == 2u ? one : 0u, word == 3u ? one : 0u);
        sScan[GROUP_INDEX] = mine;
        GroupMemoryBarrierWithGroupSync();
        for (uint stride = 1u; stride < SORT_THREADS; stride <<= 1) {
            uint4 add = GROUP_INDEX >= stride ? sScan[GROUP_INDEX - stride] : uint4(0u, 0u, 0u, 0u);
            GroupMemoryBarrierWithGroupSync();
            sScan[GROUP_INDEX] += add;
            GroupMemoryBarrierWithGroupSync();
        }
        if (live) {
            uint rank = packedField(sScan[GROUP_INDEX] - mine, bin);
            uint dst = sNext[bin] + rank;
            uDstKeys[dst] = key;
#ifdef kRS_ValueCopy
            uDstValues[dst] = bSrcPayload[i];
#endif
        }
        GroupMemoryBarrierWithGroupSync();
        if (GROUP_INDEX < SORT_BINS)
            sNext[GROUP_INDEX] += packedField(sScan[SORT_THREADS - 1u], GROUP_INDEX);
        GroupMemoryBarrierWithGroupSync();
    }
}
