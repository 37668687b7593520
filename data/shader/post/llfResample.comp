// Moves single-channel images between pyramid levels. uResolution = (source width,
// height, target width, height), uTexelSize their reciprocals. Without a define: the
// target is the bilinear reduction of the source (a 2 x 2 mean for halved sizes).
// LLF_LAPLACIAN: target = tInputHigh - the source upsampled (the band between levels).
// LLF_RECONSTRUCT: target += the source upsampled (collapsing a Laplacian pyramid).
#include "llf.h"

USE_LOADSTORE_TEXTURE2D(float, uOutput, 0);
USE_TEXTURE2D_NOSAMPLER(tInput);
#ifdef LLF_LAPLACIAN
USE_TEXTURE2D_NOSAMPLER(tInputHigh);
#endif

int4 uResolution;
float4 uTexelSize;

COMPUTE(8, 8, 1)
{
    int2 p = (int2)DISPATCH_THREAD_ID.xy;
    if (p.x >= uResolution.z || p.y >= uResolution.w)
        return;
    // The target pixel's centre in source texels.
    float2 position = ((float2)p + 0.5) * uTexelSize.zw * (float2)uResolution.xy;
    float s = llfBilinear(tInput, position, uResolution.xy);
#if defined(LLF_LAPLACIAN)
    float value = tInputHigh.Load(int3(p, 0)).r - s;
#elif defined(LLF_RECONSTRUCT)
    float value = uOutput[p].r + s;
#else
    float value = s;
#endif
    uOutput[p] = float4(value, 0.0, 0.0, 0.0);
}
