// Radix sort, pass 5: each group moves its keys (and with kRS_ValueCopy their values)
// to their places, keeping the order of equal digits (a stable pass). The group's keys
// go through in chunks of 2048: thread t takes the 16 consecutive keys from t * 16, so
// thread order is key order. A key's place is its bin's next destination, plus the keys
// of that digit in earlier threads of the chunk (an exclusive scan over the threads of
// per-thread digit counts, packed 16 bits per bin), plus those earlier in its own run.
// Few barriers per chunk: the device's barriers are what costs.
// Attachment 0: destination keys; 1: destination values.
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

#define SCATTER_RUN 16u
#define SCATTER_CHUNK (SORT_THREADS * SCATTER_RUN)

// Eight words of two 16-bit counts: bin b in word b / 2, half b % 2. At most 2048 keys a
// chunk, so no count overflows its half.
groupshared uint4 sScanLo[SORT_THREADS];
groupshared uint4 sScanHi[SORT_THREADS];
groupshared uint sNext[SORT_BINS];

uint packedCount(uint4 lo, uint4 hi, uint bin)
{
    uint word = bin >> 1;
    uint w = word == 0u ? lo.x : (word == 1u ? lo.y : (word == 2u ? lo.z : (word == 3u ? lo.w :
             (word == 4u ? hi.x : (word == 5u ? hi.y : (word == 6u ? hi.z : hi.w))))));
    return (w >> ((bin & 1u) * 16u)) & 65535u;
}

COMPUTE(SORT_THREADS, 1, 1)
{
    SortParams p = sortParams(bParams);
    uint group = GROUP_ID.x;
    uint t = GROUP_INDEX;
    if (t < SORT_BINS)
        sNext[t] = group < p.numGroups ? rawLoad(bSumTable, t * p.numGroups + group) : 0u;
    GroupMemoryBarrierWithGroupSync();
    uint2 range = sortGroupRange(p, group);
    for (uint base = range.x; base < range.y; base += SCATTER_CHUNK) {
        uint first = base + t * SCATTER_RUN;
        uint end = min(first + SCATTER_RUN, range.y);
        uint counts[8] = {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u};
        for (uint i = first; i < end; ++i) {
            uint bin = sortDigit(bSrcBuffer[i], uShiftBit);
            counts[bin >> 1] += 1u << ((bin & 1u) * 16u);
        }
        uint4 mineLo = uint4(counts[0], counts[1], counts[2], counts[3]);
        uint4 mineHi = uint4(counts[4], counts[5], counts[6], counts[7]);
        sScanLo[t] = mineLo;
        sScanHi[t] = mineHi;
        GroupMemoryBarrierWithGroupSync();
        for (uint stride = 1u; stride < SORT_THREADS; stride <<= 1) {
            uint4 addLo = t >= stride ? sScanLo[t - stride] : uint4(0u, 0u, 0u, 0u);
            uint4 addHi = t >= stride ? sScanHi[t - stride] : uint4(0u, 0u, 0u, 0u);
            GroupMemoryBarrierWithGroupSync();
            sScanLo[t] += addLo;
            sScanHi[t] += addHi;
            GroupMemoryBarrierWithGroupSync();
        }
        uint4 beforeLo = sScanLo[t] - mineLo;
        uint4 beforeHi = sScanHi[t] - mineHi;
        uint seen[8] = {0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u};
        for (uint j = first; j < end; ++j) {
            uint key = bSrcBuffer[j];
            uint bin = sortDigit(key, uShiftBit);
            uint shift = (bin & 1u) * 16u;
            uint rank = packedCount(beforeLo, beforeHi, bin) + ((seen[bin >> 1] >> shift) & 65535u);
            seen[bin >> 1] += 1u << shift;
            uint dst = sNext[bin] + rank;
            uDstKeys[dst] = key;
#ifdef kRS_ValueCopy
            uDstValues[dst] = bSrcPayload[j];
#endif
        }
        GroupMemoryBarrierWithGroupSync();
        if (t < SORT_BINS)
            sNext[t] += packedCount(sScanLo[SORT_THREADS - 1u], sScanHi[SORT_THREADS - 1u], t);
        GroupMemoryBarrierWithGroupSync();
    }
}
