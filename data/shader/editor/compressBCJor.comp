// Packs 16-bit single-channel data (channel x of tSource) into BC5 blocks: the first
// BC5 channel holds the value itself; the second holds what the first one's BC4
// encoding lost, in 8-bit levels, as residual * uPackScale + uPackBias (1/32 and 0.5:
// sixteen levels either way, about what the eight-value palette misses by on a block
// spanning 0..1, so blocks across hard edges keep their loss as well as smooth ones).
// rebuild16.comp adds the two back together. Block layout and parameters as in
// compressBC5.comp.

#include "bc4block.h"

USE_INTERLOCKED_BUFFER(uBlocks, 0);
#ifdef BC4_RECORD_METRICS
USE_INTERLOCKED_BUFFER(uMetrics, 1);
#endif
USE_TEXTURE2D_NOSAMPLER(tSource);

int2 uBlockCount;
int2 uSrcOffset;
int2 uSrcMax;
int uSrcLod;
int uRowSize;
float uPackScale;
float uPackBias;

// The value a decoder gives texel k of a block made by encodeBC4, in 0..255.
float decodeBC4Texel(uint2 words, int k)
{
    uint r0 = words.x & 0xFFu, r1 = (words.x >> 8) & 0xFFu;
    uint bit = 16u + 3u * (uint)k;
    uint index = bit < 32u ? (words.x >> bit) : (words.y >> (bit - 32u));
    if (bit < 32u && bit + 3u > 32u)
        index |= words.y << (32u - bit);
    index &= 7u;
    if (index == 0u)
        return (float)r0;
    if (index == 1u)
        return (float)r1;
    return (float)(((8u - index) * r0 + (index - 1u) * r1) / 7u);
}

COMPUTE(8, 8, 1)
{
    int2 blockId = (int2)DISPATCH_THREAD_ID.xy;
    if (blockId.x >= uBlockCount.x || blockId.y >= uBlockCount.y)
        return;
    float coarse[16];
    for (int k = 0; k < 16; ++k) {
        int2 p = min(uSrcOffset + blockId * 4 + int2(k & 3, k >> 2), uSrcMax);
        coarse[k] = tSource.Load(int3(p, uSrcLod)).x;
    }
    BC4Block first = encodeBC4(coarse);
    float residual[16];
    for (int k = 0; k < 16; ++k)
        residual[k] = saturate((coarse[k] * 255.0 - decodeBC4Texel(first.words, k)) * uPackScale + uPackBias);
    BC4Block second = encodeBC4(residual);
    uint word = (uint)(blockId.y * uRowSize + blockId.x) * 4u;
    interlockedStore4(uBlocks, word, uint4(first.words, second.words));
#ifdef BC4_RECORD_METRICS
    uint previous;
    interlockedAdd(uMetrics, 0, 1u, previous);
    interlockedAdd(uMetrics, 1, first.squaredError, previous);
    interlockedMax(uMetrics, 2, first.squaredError, previous);
    interlockedAdd(uMetrics, 3u + max(first.mode, second.mode), 1u, previous);
#endif
}
