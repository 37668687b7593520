// The temporal gradient's second half, once this frame's light exists: per cell, how
// far the mean illumination luminance (of layer uChannel) of the pixels the previous frame also saw moved
// from their history's (gradientReprojection.comp), beyond three standard errors of the
// frame's own noise, relative to the larger of the two: 0 where the history still
// holds, 1 where it is stale. Written with the cell's current mean luminance (the
// gradient filter's edge guide) into layer uChannel of the ping texture.
#include "data/shader/scene/raytracing/hybrid/hybridRadiance.h"
#include "data/shader/scene/raytracing/hybrid/hybridFilter.h"

USE_BUFFER(uint, bGradientHistoryRead);
USE_LOADSTORE_TEXTURE2DARRAY(float, uGradientOut, 5);
int uChannel;

COMPUTE(8, 8, 1)
{
    int2 cell = int2(DISPATCH_THREAD_ID.xy);
    if (cell.x >= uFilterSize.z || cell.y >= uFilterSize.w)
        return;
    uint word = bGradientHistoryRead[uint(cell.y) * uint(uFilterSize.z) + uint(cell.x)];
    uint mask = word >> 16;
    float history = f16tof32(word & 0xFFFFu);
    float2 s = float2(0.0, 0.0);
    float n = 0.0;
    for (int k = 0; k < 9; ++k) {
        if ((mask & (1u << uint(k))) == 0u)
            continue;
        int2 pixel = cell * 3 + int2(k % 3, k / 3);
        uint p = uint(pixel.y) * uint(uFilterSize.x) + uint(pixel.x);
        float l = hybridFilterLuminance(hybridLayerIllumination(p, tracePathLoadSurface(p), uChannel));
        s += float2(l, l * l);
        n += 1.0;
    }
    float gradient = 0.0, current = 0.0;
    if (n > 0.0) {
        current = s.x / n;
        float variance = max(s.y / n - current * current, 0.0);
        float change = abs(current - history) - 3.0 * sqrt(variance / n);
        gradient = saturate(change / max(max(current, history), 1e-4));
    }
    uGradientOut[int3(cell, uChannel)] = float4(gradient, current, 0.0, 0.0);
}
