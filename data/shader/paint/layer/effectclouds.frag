// Clouds: four octaves of gradient noise, each at half the scale and twice the weight
// of the one before, plus a fine grain, around mid grey, mapped.
//   s0 = uScale; octave k = 0..3 at S_k = s0 / 2^k with weight w_k = 0.125 2^k
//   T = sum_k w_k N(p_k, uSeed) / 1.875, p_k = warp(uv S_k) with amount uWarpAmount,
//       detail uWarpDetail, scale uWarpScale when the amount is not 0
//   g = uGranularity N(2 s0 uv, uSeed + 3)
//   m = saturate(0.5 + uContrast (T + 0.5 g)), 1 - m when uInvert; the value is ramp(m).
// CACHE_WRITE stores m; CACHE_READ maps the stored m.
#include "layerblend.h"
#include "procedural.h"
#include "effectmapped.h"

float uContrast;
float uScale;
float uGranularity;
float uWarpAmount;
float uWarpDetail;
float uWarpScale;
int uInvert;
int uSeed;

float cloudsField(PROC_POINT uv)
{
    uint seed = (uint)uSeed;
    float sum = 0.0;
    float scale = uScale;
    float weight = 0.125;
    for (int k = 0; k < 4; ++k) {
        PROC_POINT p = uv * scale;
        if (uWarpAmount != 0.0)
            p = procWarpP(p, uWarpAmount, uWarpDetail, uWarpScale, seed);
        sum += weight * procNoiseP(p, seed);
        scale *= 0.5;
        weight *= 2.0;
    }
    float g = uGranularity * procNoiseP(uv * (2.0 * uScale), seed + 3u);
    float m = saturate(0.5 + uContrast * (sum / 1.875 + 0.5 * g));
    return uInvert != 0 ? 1.0 - m : m;
}

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    INPUT1(vec3, vWorldPosition)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
#if defined(CACHE_READ)
    float m = mappedCacheValue(p);
#else
    float m = cloudsField(procPlacedPoint(vTexCoord, vWorldPosition));
#endif
#if defined(CACHE_WRITE)
    LAYER_STORE(p, vec4(m, 0.0, 0.0, 1.0));
#else
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), mappedGradient(m), layerWeight(p)));
#endif
}
