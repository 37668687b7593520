// Clouds: four octaves of gradient noise, each at half the scale and twice the weight
// of the one before, plus a fine grain, around mid grey, mapped. One pass draws one
// octave k = 0..3 and adds it to the previous pass's running sum:
//   s0 = uBaseScale; the program sets uScale S_k = s0 / 2^k and uOctaveWeight
//     w_k = uWeightStart 2^k (uWeightStart 0.125)
//   p_k = warp(uv S_k) with amount uWarpAmount, detail uWarpDetail, scale uWarpScale
//     when the amount is not 0
//   T_k = T_(k-1) + w_k N(p_k, uSeed) / 1.875, T_(-1) = 0 (uOctave 0 reads no
//     tPrevious); inner passes (uFinalPass 0, the CACHE_WRITE permutation) store
//     0.5 + T_k / 2 (|T| stays within 1)
//   g = uGranularity N(2 s0 uv, uSeed + 3)
//   m = saturate(0.5 + uContrast (T_3 + 0.5 g)), 1 - m when uInvert; the value is ramp(m).
// CACHE_WRITE stores m on the final pass; CACHE_READ maps the stored m.
#include "layerblend.h"
#include "procedural.h"
#include "effectmapped.h"

float uContrast;
float uScale;
float uBaseScale;
float uWeightStart;
float uOctaveWeight;
float uGranularity;
float uWarpAmount;
float uWarpDetail;
float uWarpScale;
int uInvert;
int uSeed;
int uOctave;
int uFinalPass;
USE_TEXTURE2D_NOSAMPLER(tPrevious);

float cloudsOctave(PROC_POINT uv)
{
    uint seed = (uint)uSeed;
    PROC_POINT p = uv * uScale;
    if (uWarpAmount != 0.0)
        p = procWarpP(p, uWarpAmount, uWarpDetail, uWarpScale, seed);
    return uOctaveWeight * procNoiseP(p, seed) / 1.875;
}

float cloudsGrain(PROC_POINT uv)
{
    return uGranularity * procNoiseP(uv * (2.0 * uBaseScale), (uint)uSeed + 3u);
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
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), mappedGradient(m), layerWeight(p)));
#else
    PROC_POINT q = procPlacedPoint(vTexCoord, vWorldPosition);
    float sum = uOctave > 0 ? (tPrevious.Load(int3(p, 0)).x - 0.5) * 2.0 : 0.0;
    sum += cloudsOctave(q);
    float m = 0.0;
    if (uFinalPass != 0) {
        m = saturate(0.5 + uContrast * (sum + 0.5 * cloudsGrain(q)));
        m = uInvert != 0 ? 1.0 - m : m;
    }
#if defined(CACHE_WRITE)
    LAYER_STORE(p, vec4(uFinalPass != 0 ? m : 0.5 + sum * 0.5, 0.0, 0.0, 1.0));
#else
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), mappedGradient(m), layerWeight(p)));
#endif
#endif
}
