// Turbulence: octaves of absolute gradient noise, each warped, their settings moving
// from the macro set (first octave) to the micro set (last), summed and mapped. One
// pass draws one octave k of N (1..100) and adds it to the previous pass's running sum:
//   t_k = k / (N - 1) (0 for one pass); the program sets per octave
//     uScale S_k = s 2^k, uWarpAmount a_k = lerp(macro, micro, t_k), uWarpDetail d_k
//     (likewise, times 10), uNoiseContrast c_k (likewise), uWarpScale W_k = 1 with
//     proportional warp, else 1 / S_k, uOctaveWeight 2^(-k frequency)
//   p_k = warp(uv S_k) with amount a_k, detail d_k, scale W_k, seed uSeed
//   P_k = P_(k-1) + uIntensity uAmplitude c_k |N(p_k, uSeed)| uOctaveWeight / (5 uPassWeight),
//     P_(-1) = 0 (uOctave 0 reads no tPrevious); octaves with S_k > 65536 add nothing
//     (finer than a tile can hold)
//   inner passes (uFinalPass 0, the CACHE_WRITE permutation) store P_k; every term is
//   non-negative, so a sum stored at its 16-bit ceiling of 1 saturates the field anyway
//   m = saturate(P_(N-1)), 1 - m when uInvert; the channel's value is ramp(m).
// CACHE_WRITE stores m on the final pass; CACHE_READ maps the stored m.
#include "layerblend.h"
#include "procedural.h"
#include "effectmapped.h"

int uInvert;
float uIntensity;
float uScale;
float uPassWeight;
int uSeed;
float uWarpAmount;
float uWarpDetail;
float uWarpScale;
float uNoiseContrast;
float uOctaveWeight;
float uFrequency;
float uAmplitude;
int uOctave;
int uFinalPass;
USE_TEXTURE2D_NOSAMPLER(tPrevious);

float turbulenceOctave(PROC_POINT uv)
{
    if (uScale > 65536.0)
        return 0.0;
    uint seed = (uint)uSeed;
    PROC_POINT p = uWarpAmount != 0.0 ? procWarpP(uv * uScale, uWarpAmount, uWarpDetail, uWarpScale, seed)
                                      : uv * uScale;
    return uIntensity * uAmplitude * uNoiseContrast * abs(procNoiseP(p, seed)) * uOctaveWeight / (5.0 * uPassWeight);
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
    float sum = uOctave > 0 ? tPrevious.Load(int3(p, 0)).x : 0.0;
    sum += turbulenceOctave(procPlacedPoint(vTexCoord, vWorldPosition));
    float m = saturate(sum);
    m = uInvert != 0 ? 1.0 - m : m;
#if defined(CACHE_WRITE)
    LAYER_STORE(p, vec4(uFinalPass != 0 ? m : sum, 0.0, 0.0, 1.0));
#else
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), mappedGradient(m), layerWeight(p)));
#endif
#endif
}
