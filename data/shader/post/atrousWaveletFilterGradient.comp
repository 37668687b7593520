// One level of the temporal gradient's filter over the cells: a 5 x 5 B3-spline kernel
// with holes of uStep cells whose weights stop where the cells' luminance differs, so a
// change spreads over the surface it happened on and the lone cells that noise lifts
// above the threshold fade. Reads layer uChannel of tInput, writes it in slot 0.
#include "data/shader/scene/raytracing/hybrid/hybridFilter.h"

#ifndef FILTER_RADIUS
#define FILTER_RADIUS 2
#endif

USE_TEXTURE2DARRAY_NOSAMPLER(tInput);
USE_LOADSTORE_TEXTURE2DARRAY(float, uGradientOut, 0);
int uChannel;
int uStep;

COMPUTE(8, 8, 1)
{
    int2 cell = int2(DISPATCH_THREAD_ID.xy);
    if (cell.x >= uFilterSize.z || cell.y >= uFilterSize.w)
        return;
    float4 centre = tInput.Load(int4(cell, uChannel, 0));
    float scale = 0.5 * max(centre.y, 1e-4);
    float2 sum = float2(0.0, 0.0);
    float total = 0.0;
    for (int y = -FILTER_RADIUS; y <= FILTER_RADIUS; ++y)
        for (int x = -FILTER_RADIUS; x <= FILTER_RADIUS; ++x) {
            int2 q = cell + int2(x, y) * uStep;
            if (q.x < 0 || q.y < 0 || q.x >= uFilterSize.z || q.y >= uFilterSize.w)
                continue;
            float4 s = tInput.Load(int4(q, uChannel, 0));
            float w = hybridFilterKernel(abs(x), 2) * hybridFilterKernel(abs(y), 2) * exp(-abs(s.y - centre.y) / scale);
            sum += s.xy * w;
            total += w;
        }
    float2 result = total > 0.0 ? sum / total : centre.xy;
    uGradientOut[int3(cell, uChannel)] = float4(result.x, centre.y, 0.0, 0.0);
}
