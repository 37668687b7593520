// Adds one remap level's share to a level of the output Laplacian pyramid: each pixel
// takes the Laplacian of the two remap levels around its own (coarse) luminance,
// weighted linearly. Params = (level g, spacing of the levels). The levels run in
// ascending order from g = 0, which replaces what the level held before.
USE_LOADSTORE_TEXTURE2D(float, uOutput, 0);
USE_TEXTURE2D_NOSAMPLER(tG);
USE_TEXTURE2D_NOSAMPLER(tRemappedLaplacian);

float2 Params;

COMPUTE(16, 16, 1)
{
    uint width, height;
    tG.GetDimensions(width, height);
    uint2 p = DISPATCH_THREAD_ID.xy;
    if (p.x >= width || p.y >= height)
        return;
    int3 at = int3((int)p.x, (int)p.y, 0);
    float g = saturate(tG.Load(at).r);
    float w = max(0.0, 1.0 - abs(g - Params.x) / Params.y);
    float value = w * tRemappedLaplacian.Load(at).r;
    if (Params.x > 0.0)
        value += uOutput[p].r;
    uOutput[p] = float4(value, 0.0, 0.0, 0.0);
}
