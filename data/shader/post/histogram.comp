// Counts the 8-bit levels of red, green, blue and alpha of tInput into 1024 bins
// (256 per channel, in that order): bin c * 256 + j counts the pixels whose channel c
// rounds to j / 255. With PIXEL_MASK, only pixels where tMask (stretched over the
// input) has red of at least one half are counted. One thread per pixel, 16 x 16 groups.

USE_INTERLOCKED_BUFFER(uBins, 0);
USE_TEXTURE2D_NOSAMPLER(tInput);
#ifdef PIXEL_MASK
USE_TEXTURE2D_NOSAMPLER(tMask);
#endif

COMPUTE(16, 16, 1)
{
    uint width, height;
    tInput.GetDimensions(width, height);
    uint2 p = DISPATCH_THREAD_ID.xy;
    if (p.x >= width || p.y >= height)
        return;
#ifdef PIXEL_MASK
    uint maskWidth, maskHeight;
    tMask.GetDimensions(maskWidth, maskHeight);
    uint2 m = uint2(min(p.x * maskWidth / width, maskWidth - 1u), min(p.y * maskHeight / height, maskHeight - 1u));
    if (tMask.Load(int3((int)m.x, (int)m.y, 0)).r < 0.5)
        return;
#endif
    float4 c = saturate(tInput.Load(int3((int)p.x, (int)p.y, 0)));
    uint4 level = (uint4)(c * 255.0 + 0.5);
    uint previous;
    interlockedAdd(uBins, level.r, 1u, previous);
    interlockedAdd(uBins, 256u + level.g, 1u, previous);
    interlockedAdd(uBins, 512u + level.b, 1u, previous);
    interlockedAdd(uBins, 768u + level.a, 1u, previous);
}
