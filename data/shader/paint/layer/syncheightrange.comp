// The range of the relaxed heights over every valid texel of a mosaic, gathered into
// uSyncRange (word 0 the smallest, word 1 the largest) as order-keeping keys of the
// float bits, so several mosaics share one range. uSyncRange starts at 0xFFFFFFFF, 0.

USE_INTERLOCKED_BUFFER(uSyncRange, 0);
USE_TEXTURE2D_NOSAMPLER(tSyncSlopes);
USE_TEXTURE2D_NOSAMPLER(tSyncHeight);
int2 uSyncLevelSize;

COMPUTE(8, 8, 1)
{
    int2 p = int2(DISPATCH_THREAD_ID.xy);
    if (p.x >= uSyncLevelSize.x || p.y >= uSyncLevelSize.y)
        return;
    if (tSyncSlopes.Load(int3(p, 0)).x > 1e29)  // no tile's texel
        return;
    uint bits = asuint(tSyncHeight.Load(int3(p, 0)).x);
    uint key = (bits & 0x80000000u) != 0u ? ~bits : (bits | 0x80000000u);
    uint previous;
    interlockedMin(uSyncRange, 0u, key, previous);
    interlockedMax(uSyncRange, 1u, key, previous);
}
