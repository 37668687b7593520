// The denoised result over the noisy colour in place (writable target 0).
#include "compositeCommon.h"

USE_LOADSTORE_TEXTURE2D(float, uTarget, 0);
USE_TEXTURE2D_NOSAMPLER(tDenoised);

COMPUTE(8, 8, 1)
{
    uint width, height;
    tDenoised.GetDimensions(width, height);
    uint2 p = DISPATCH_THREAD_ID.xy;
    if (p.x >= width || p.y >= height)
        return;
    float3 denoised = tDenoised.Load(int3(compositeDenoisedPixel(int2(p)), 0)).rgb;
    uTarget[p] = compositeDenoised(uTarget[p], denoised);
}
