// Writes the filtered picture back into the filter's input (u0): the colour companion
// times the filtered luminance; alpha is kept.
#include "llf.h"

USE_LOADSTORE_TEXTURE2D(float, uOutput, 0);
USE_TEXTURE2D_NOSAMPLER(tInput);
USE_TEXTURE2D_NOSAMPLER(tColorCompanion);

COMPUTE(16, 16, 1)
{
    uint width, height;
    tInput.GetDimensions(width, height);
    uint2 p = DISPATCH_THREAD_ID.xy;
    if (p.x >= width || p.y >= height)
        return;
    int3 at = int3((int)p.x, (int)p.y, 0);
    float luminance = llfDecode(tInput.Load(at).r);
    float alpha = uOutput[p].a;
    uOutput[p] = float4(tColorCompanion.Load(at).rgb * luminance, alpha);
}
