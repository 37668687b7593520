// Compresses channel COMPONENT (x, y, z or w) of a rectangle of tSource into BC4 blocks,
// one thread per block, written to the block buffer: block (i, j) at word
// j * uRowSize * 2 + i * 2. Pixels past the rectangle repeat its last row and column.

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

COMPUTE(8, 8, 1)
{
    int2 blockId = (int2)DISPATCH_THREAD_ID.xy;
    if (blockId.x >= uBlockCount.x || blockId.y >= uBlockCount.y)
        return;
    float values[16];
    for (int k = 0; k < 16; ++k) {
        int2 p = min(uSrcOffset + blockId * 4 + int2(k & 3, k >> 2), uSrcMax);
        values[k] = tSource.Load(int3(p, uSrcLod)).COMPONENT;
    }
    BC4Block block = encodeBC4(values);
    uint word = (uint)(blockId.y * uRowSize + blockId.x) * 2u;
    interlockedStore2(uBlocks, word, block.words);
#ifdef BC4_RECORD_METRICS
    uint previous;
    interlockedAdd(uMetrics, 0, 1u, previous);
    interlockedAdd(uMetrics, 1, block.squaredError, previous);
    interlockedMax(uMetrics, 2, block.squaredError, previous);
    interlockedAdd(uMetrics, 3u + block.mode, 1u, previous);
#endif
}
