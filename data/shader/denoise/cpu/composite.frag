// The denoised result over a separate noisy colour (tColor) into the output.
#include "compositeCommon.h"

USE_TEXTURE2D_NOSAMPLER(tColor);
USE_TEXTURE2D_NOSAMPLER(tDenoised);

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    float3 denoised = tDenoised.Load(int3(compositeDenoisedPixel(p), 0)).rgb;
    OUT_COLOR0 = compositeDenoised(tColor.Load(int3(p, 0)), denoised);
}
