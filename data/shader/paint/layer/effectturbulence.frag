// Turbulence: octaves of absolute gradient noise, each warped, their settings moving
// from the macro set (first octave) to the micro set (last), summed and mapped.
//   N passes (1..100), t_k = k / (N - 1) (0 for one pass), for k = 0 .. N - 1 while
//   S_k = uScale * 2^k <= 65536 (finer octaves add nothing a tile can hold):
//     a_k = lerp(uWarpAmountA, uWarpAmountB, t_k), d_k = lerp(uWarpDetailA, uWarpDetailB, t_k)
//     c_k = lerp(uContrastA, uContrastB, t_k), W_k = 1 when uPropWarp, else 1 / S_k
//     p_k = warp(uv S_k) with amount a_k, detail d_k, scale W_k, seed uSeed
//     T  += c_k |N(p_k, uSeed)| 2^(-k uFrequency)
//   m = saturate(uIntensity uAmplitude T / (5 uPassWeight)), 1 - m when uInvert;
//   the channel's value is ramp(m). CACHE_WRITE stores m; CACHE_READ maps the stored m.
#include "layerblend.h"
#include "procedural.h"
#include "effectmapped.h"

int uInvert;
float uIntensity;
float uScale;
int uPasses;
float uPassWeight;
int uSeed;
float uWarpAmountA;
float uWarpAmountB;
float uWarpDetailA;
float uWarpDetailB;
float uContrastA;
float uContrastB;
int uPropWarp;
float uFrequency;
float uAmplitude;

float turbulenceField(PROC_POINT uv)
{
    uint seed = (uint)uSeed;
    int n = clamp(uPasses, 1, 100);
    float sum = 0.0;
    float scale = uScale;
    for (int k = 0; k < n && scale <= 65536.0; ++k) {
        float t = n > 1 ? (float)k / (float)(n - 1) : 0.0;
        float a = lerp(uWarpAmountA, uWarpAmountB, t);
        float d = lerp(uWarpDetailA, uWarpDetailB, t);
        float c = lerp(uContrastA, uContrastB, t);
        float w = uPropWarp != 0 ? 1.0 : 1.0 / scale;
        PROC_POINT p = a != 0.0 ? procWarpP(uv * scale, a, d, w, seed) : uv * scale;
        sum += c * abs(procNoiseP(p, seed)) * exp2(-(float)k * uFrequency);
        scale *= 2.0;
    }
    float m = saturate(uIntensity * uAmplitude * sum / (5.0 * uPassWeight));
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
    float m = turbulenceField(procPlacedPoint(vTexCoord, vWorldPosition));
#endif
#if defined(CACHE_WRITE)
    LAYER_STORE(p, vec4(m, 0.0, 0.0, 1.0));
#else
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), mappedGradient(m), layerWeight(p)));
#endif
}
