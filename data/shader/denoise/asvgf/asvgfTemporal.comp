// Temporal accumulation: the frame blended into its reprojected history at weight
// max(1 / history length, alpha min), the weight pulled towards 1 by the temporal
// gradient of the surrounding 3 x 3 cells (anti-lag); luminance moments alike, and the
// variance of the integrated colour from them (from 5 x 5 pixels of the frame while the
// history is short). Writes
// the first level's input (colour, variance), the moments, this frame's depth and the
// integrated colour as the next frame's history: unfiltered, so that edges the levels
// soften do not wear down over frames.
#include "asvgfCommon.h"

USE_TEXTURE2D_NOSAMPLER(tGradient);
USE_LOADSTORE_TEXTURE2D(float, uIntegrated, 0);
USE_LOADSTORE_TEXTURE2D(float, uMomentsOut, 1);
USE_LOADSTORE_TEXTURE2D(float, uDepthOut, 2);
USE_LOADSTORE_TEXTURE2D(float, uHistoryOut, 3);

float2 uAlpha;  // alpha min, gradient scale

// The normalised change of the mean luminance around p beyond three standard errors
// of the frame's noise: 0 where the history still holds, 1 where it is stale.
float asvgfGradientAt(int2 p)
{
    int2 cells = (uFrameSize.xy + 2) / 3;
    int2 c = p / 3;
    float4 s = float4(0.0, 0.0, 0.0, 0.0);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            int2 q = c + int2(x, y);
            if (q.x >= 0 && q.y >= 0 && q.x < cells.x && q.y < cells.y)
                s += tGradient.Load(int3(q, 0));
        }
    if (s.w < 1.0)
        return 0.0;
    float current = s.x / s.w;
    float history = s.z / s.w;
    float variance = max(s.y / s.w - current * current, 0.0);
    float change = abs(current - history) - 3.0 * sqrt(variance / s.w);
    return clamp(uAlpha.y * change / max(max(current, history), 1e-4), 0.0, 1.0);
}

COMPUTE(8, 8, 1)
{
    int2 p = int2(DISPATCH_THREAD_ID.xy);
    if (p.x >= uFrameSize.x || p.y >= uFrameSize.y)
        return;
    float depth = asvgfDepth(p);
    float3 color = asvgfColor(p);
    float l = asvgfLuminance(color);
    float3 history, moments;
    float valid = asvgfReproject(p, depth, history, moments);
    float length = valid > 0.0 ? moments.z : 0.0;
    float gradient = valid > 0.0 ? asvgfGradientAt(p) : 1.0;
    length *= 1.0 - gradient;
    length = min(length + 1.0, 255.0);
    float alpha = max(1.0 / length, uAlpha.x);
    alpha = alpha + (1.0 - alpha) * gradient;
    if (valid <= 0.0)
        alpha = 1.0;
    float3 integrated = history + (color - history) * alpha;
    float2 m = moments.xy + (float2(l, l * l) - moments.xy) * alpha;
    float variance = max(m.y - m.x * m.x, 0.0);
    if (length < 4.0) {
        // Too short a history: the spread of the frame around p on its own surface.
        float2 s = float2(0.0, 0.0);
        float n = 0.0;
        for (int y = -2; y <= 2; ++y)
            for (int x = -2; x <= 2; ++x) {
                int2 q = p + int2(x, y);
                if (q.x < 0 || q.y < 0 || q.x >= uFrameSize.x || q.y >= uFrameSize.y)
                    continue;
                if (!asvgfSameSurface(asvgfDepth(q), depth))
                    continue;
                float lq = asvgfLuminance(asvgfColor(q));
                s += float2(lq, lq * lq);
                n += 1.0;
            }
        s /= max(n, 1.0);
        variance = max(s.y - s.x * s.x, 0.0);
    }
    // The moments give the spread of single samples; the integrated colour holds about
    // as many samples as its history, up to what alpha min lets it keep.
    variance /= min(length, (2.0 - uAlpha.x) / uAlpha.x);
    uIntegrated[p] = float4(integrated, variance);
    uMomentsOut[p] = float4(m, length, 0.0);
    uDepthOut[p] = float4(depth, 0.0, 0.0, 0.0);
    uHistoryOut[p] = float4(integrated, 1.0);
}
