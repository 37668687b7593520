// The one-component form of errorHistogram.comp for one- and two-channel renders:
// only red is compared, binned by the red of the input level. Bin b is words 2b
// (sum of squared errors in 8-bit steps) and 2b + 1 (count) of uBins. One thread
// per texel, 16 x 16 groups.

USE_INTERLOCKED_BUFFER(uBins, 0);
USE_TEXTURE2D_NOSAMPLER(tTex1);
USE_TEXTURE2D_NOSAMPLER(tTex2);
USE_TEXTURE2D_NOSAMPLER(tLevelTex);

COMPUTE(16, 16, 1)
{
    uint width, height;
    tTex1.GetDimensions(width, height);
    uint2 p = DISPATCH_THREAD_ID.xy;
    if (p.x >= width || p.y >= height)
        return;
    int3 at = int3((int)p.x, (int)p.y, 0);
    float reference = saturate(tTex1.Load(at).r);
    float test = saturate(tTex2.Load(at).r);
    uint bin = (uint)(saturate(tLevelTex.Load(at).r) * 255.0 + 0.5);
    uint error = (uint)(abs(reference - test) * 255.0 + 0.5);
    uint previous;
    interlockedAdd(uBins, 2u * bin, error * error, previous);
    interlockedAdd(uBins, 2u * bin + 1u, 1u, previous);
}
