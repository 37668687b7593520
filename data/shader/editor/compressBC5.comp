// Compresses the x and y channels of a rectangle of tSource into BC5 blocks (a BC4
// block of x, then one of y), one thread per block, written to the block buffer:
// block (i, j) at word (j * uRowSize + i) * 4. Pixels past the rectangle repeat its
// last row and column.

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
    float red[16];
    float green[16];
    for (int k = 0; k < 16; ++k) {
        int2 p = min(uSrcOffset + blockId * 4 + int2(k & 3, k >> 2), uSrcMax);
        float4 texel = tSource.Load(int3(p, uSrcLod));
        red[k] = texel.x;
        green[k] = texel.y;
    }
    BC4Block r = encodeBC4(red);
    BC4Block g = encodeBC4(green);
    uint word = (uint)(blockId.y * uRowSize + blockId.x) * 4u;
    interlockedStore4(uBlocks, word, uint4(r.words, g.words));
#ifdef BC4_RECORD_METRICS
    uint previous;
    interlockedAdd(uMetrics, 0, 1u, previous);
    interlockedAdd(uMetrics, 1, r.squaredError + g.squaredError, previous);
    interlockedMax(uMetrics, 2, r.squaredError + g.squaredError, previous);
    interlockedAdd(uMetrics, 3u + max(r.mode, g.mode), 1u, previous);
#endif
}
