// Remaps the luminance around one level g: differences from g much smaller than
// kDetail are scaled by 1 + clarity (details gain or lose contrast), large ones (edges)
// are left alone. Params = (g, clarity).
USE_LOADSTORE_TEXTURE2D(float, uRemapped, 0);
USE_TEXTURE2D_NOSAMPLER(tInput);

float2 Params;

static const float kDetail = 0.1;

COMPUTE(16, 16, 1)
{
    uint width, height;
    tInput.GetDimensions(width, height);
    uint2 p = DISPATCH_THREAD_ID.xy;
    if (p.x >= width || p.y >= height)
        return;
    float i = tInput.Load(int3((int)p.x, (int)p.y, 0)).r;
    float d = i - Params.x;
    float remapped = i + Params.y * d * exp(-d * d / (2.0 * kDetail * kDetail));
    uRemapped[p] = float4(remapped, 0.0, 0.0, 0.0);
}
