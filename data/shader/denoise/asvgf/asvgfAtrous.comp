// One a-trous level: a 5 x 5 B3-spline kernel with holes of uStep pixels whose weights
// stop at depth edges (scaled by the local depth slope) and at luminance differences
// large against the blurred variance; the variance goes through with the squared
// weights. Flag 2 writes the colour over the target (slot 0), keeping its alpha.
#include "asvgfCommon.h"

USE_TEXTURE2D_NOSAMPLER(tLevel);
USE_LOADSTORE_TEXTURE2D(float, uLevelOut, 0);

int2 uStepFlags;  // hole step in pixels, flags

// The B3-spline's weights at offsets 0, 1 and 2 (no local array: indexing one costs
// lavapipe a trip through memory for every tap).
float asvgfKernel(int x)
{
    return x == 0 ? 0.375 : (x == 1 ? 0.25 : 0.0625);
}

float4 asvgfLevelAt(int2 q)
{
    return tLevel.Load(int3(clamp(q, int2(0, 0), uFrameSize.xy - 1), 0));
}

COMPUTE(8, 8, 1)
{
    int2 p = int2(DISPATCH_THREAD_ID.xy);
    if (p.x >= uFrameSize.x || p.y >= uFrameSize.y)
        return;
    int step = uStepFlags.x;
    float4 centre = asvgfLevelAt(p);
    float lp = asvgfLuminance(centre.rgb);
    float zp = asvgfDepth(p);
    // The depth slope on p's own side: the smaller one-sided difference, so that a
    // silhouette does not pass for a steep surface.
    int2 last = uFrameSize.xy - 1;
    float2 slope = float2(min(abs(asvgfDepth(min(p + int2(1, 0), last)) - zp), abs(zp - asvgfDepth(max(p - int2(1, 0), int2(0, 0))))),
                          min(abs(asvgfDepth(min(p + int2(0, 1), last)) - zp), abs(zp - asvgfDepth(max(p - int2(0, 1), int2(0, 0))))));
    // The variance blurred over 3 x 3 keeps a single noisy estimate from deciding.
    float blurred = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            blurred += asvgfLevelAt(p + int2(x, y)).a * ((x == 0 ? 0.5 : 0.25) * (y == 0 ? 0.5 : 0.25));
    float lumaScale = 4.0 * sqrt(max(blurred, 0.0)) + 1e-4;
    float3 sum = float3(0.0, 0.0, 0.0);
    float variance = 0.0;
    float total = 0.0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x) {
            int2 q = p + int2(x, y) * step;
            if (q.x < 0 || q.y < 0 || q.x >= uFrameSize.x || q.y >= uFrameSize.y)
                continue;
            float4 s = tLevel.Load(int3(q, 0));
            float zq = asvgfDepth(q);
            float zScale = dot(slope, abs(float2(q - p))) + 1e-3 * abs(zp) + 1e-6;
            float w = asvgfKernel(abs(x)) * asvgfKernel(abs(y)) * exp(-abs(zp - zq) / zScale -
                                                            abs(lp - asvgfLuminance(s.rgb)) / lumaScale);
            sum += s.rgb * w;
            variance += s.a * w * w;
            total += w;
        }
    float4 result = total > 0.0 ? float4(sum / total, variance / (total * total)) : centre;
    if ((uStepFlags.y & 2) != 0)
        uLevelOut[p] = float4(result.rgb, uLevelOut[p].a);
    else
        uLevelOut[p] = result;
}
