// The error of a key-set render (tTex2) against the reference render of the same
// input through the real layer stack (tTex1), binned by the input level that drove
// both (tLevelTex). Each of the four components of a texel adds one count and its
// squared error in 8-bit steps, round(|reference - test| * 255)^2, to the bin of its
// input level round(level * 255); with uMonoLevel set the level's red picks the bin
// of every component (a one-channel input). Bin b is words 2b (sum) and 2b + 1
// (count) of uBins. One thread per texel, 16 x 16 groups.

USE_INTERLOCKED_BUFFER(uBins, 0);
USE_TEXTURE2D_NOSAMPLER(tTex1);
USE_TEXTURE2D_NOSAMPLER(tTex2);
USE_TEXTURE2D_NOSAMPLER(tLevelTex);

float uMonoLevel;

COMPUTE(16, 16, 1)
{
    uint width, height;
    tTex1.GetDimensions(width, height);
    uint2 p = DISPATCH_THREAD_ID.xy;
    if (p.x >= width || p.y >= height)
        return;
    int3 at = int3((int)p.x, (int)p.y, 0);
    float4 reference = saturate(tTex1.Load(at));
    float4 test = saturate(tTex2.Load(at));
    float4 level = saturate(tLevelTex.Load(at));
    if (uMonoLevel > 0.5)
        level = float4(level.r, level.r, level.r, level.r);
    uint4 bin = (uint4)(level * 255.0 + 0.5);
    uint4 error = (uint4)(abs(reference - test) * 255.0 + 0.5);
    uint previous;
    for (int c = 0; c < 4; ++c) {
        interlockedAdd(uBins, 2u * bin[c], error[c] * error[c], previous);
        interlockedAdd(uBins, 2u * bin[c] + 1u, 1u, previous);
    }
}
