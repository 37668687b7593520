// Noise: octaves of gradient noise, their contrast and warp moving from the macro set
// (first octave) to the micro set (last), summed around mid grey and mapped.
//   n = uPassCount (1..100); for k = 0 .. n - 1 while S_k = uScale 2^k <= 65536:
//     t_k = k / (n - 1) (0 for one pass)
//     a_k = lerp(uWarpAmountA, uWarpAmountB, t_k), d_k = lerp(uWarpDetailA, uWarpDetailB, t_k)
//     c_k = lerp(uContrastA, uContrastB, t_k)
//     p_k = warp(uv S_k) with amount a_k, detail d_k, scale uWarpScale, seed uSeed
//     o_k = N(p_k, uSeed) with uSampling 0 (smooth); 0.5 sign(N) with 1 (hard)
//     T  += c_k o_k 2^-k
//   m = saturate(0.5 + uIntensity T), 1 - m when uInvert; the value is ramp(m).
// CACHE_WRITE stores m; CACHE_READ maps the stored m.
#include "layerblend.h"
#include "procedural.h"
#include "effectmapped.h"

int uInvert;
float uIntensity;
float uScale;
int uSampling;
int uPassCount;
int uSeed;
float uWarpAmountA;
float uWarpAmountB;
float uWarpDetailA;
float uWarpDetailB;
float uWarpScale;
float uContrastA;
float uContrastB;

float noiseField(PROC_POINT uv)
{
    uint seed = (uint)uSeed;
    int n = clamp(uPassCount, 1, 100);
    float sum = 0.0;
    float scale = uScale;
    float weight = 1.0;
    for (int k = 0; k < n && scale <= 65536.0; ++k) {
        float t = n > 1 ? (float)k / (float)(n - 1) : 0.0;
        float a = lerp(uWarpAmountA, uWarpAmountB, t);
        float d = lerp(uWarpDetailA, uWarpDetailB, t);
        float c = lerp(uContrastA, uContrastB, t);
        PROC_POINT p = a != 0.0 ? procWarpP(uv * scale, a, d, uWarpScale, seed) : uv * scale;
        float o = procNoiseP(p, seed);
        if (uSampling != 0)
            o = o >= 0.0 ? 0.5 : -0.5;
        sum += c * o * weight;
        scale *= 2.0;
        weight *= 0.5;
    }
    float m = saturate(0.5 + uIntensity * sum);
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
    float m = noiseField(procPlacedPoint(vTexCoord, vWorldPosition));
#endif
#if defined(CACHE_WRITE)
    LAYER_STORE(p, vec4(m, 0.0, 0.0, 1.0));
#else
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), mappedGradient(m), layerWeight(p)));
#endif
}
