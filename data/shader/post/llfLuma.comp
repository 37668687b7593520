// Splits the input colour into the filter's luminance (u0) and the colour companion
// (u1): colour = companion x linear luminance. One thread per pixel.
#include "llf.h"

USE_LOADSTORE_TEXTURE2D(float, uLuminance, 0);
USE_LOADSTORE_TEXTURE2D(float, uColorCompanion, 1);
USE_TEXTURE2D_NOSAMPLER(tInput);

COMPUTE(16, 16, 1)
{
    uint width, height;
    tInput.GetDimensions(width, height);
    uint2 p = DISPATCH_THREAD_ID.xy;
    if (p.x >= width || p.y >= height)
        return;
    float3 c = max(tInput.Load(int3((int)p.x, (int)p.y, 0)).rgb, float3(0.0, 0.0, 0.0));
    float luminance = dot(c, float3(0.2126, 0.7152, 0.0722));
    uLuminance[p] = float4(llfEncode(luminance), 0.0, 0.0, 0.0);
    uColorCompanion[p] = float4(c / max(luminance, 1e-6), 0.0);
}
