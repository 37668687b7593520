// Noise: octaves of gradient noise, their contrast and warp moving from the macro set
// (first octave) to the micro set (last), summed around mid grey and mapped. One pass
// draws one octave k of n (uPassCount, 1..100) and adds it to the previous pass's sum:
//   t_k = k / (n - 1) (0 for one pass); the program sets per octave uScale S_k = s 2^k,
//     uWarpAmount a_k = 10 lerp(macro, micro, t_k), uWarpDetail d_k and uNoiseContrast
//     c_k likewise, uOctaveWeight 2^-k
//   p_k = warp(uv S_k) with amount a_k, detail d_k, scale uWarpScale, seed uSeed
//   o_k = N(p_k, uSeed) with uSampling 0 (smooth); 0.5 sign(N) with 1 (hard)
//   T_k = T_(k-1) + c_k o_k 2^-k, T_(-1) = 0 (uOctave 0 reads no tPrevious); octaves
//     with S_k > 65536 add nothing
//   inner passes (uFinalPass 0, the CACHE_WRITE permutation) store 0.5 + T_k / 16 (the
//     sum is signed; |T| stays within 8 for contrasts up to the panel's 4)
//   m = saturate(0.5 + uIntensity T_(n-1)), 1 - m when uInvert; the value is ramp(m).
// CACHE_WRITE stores m on the final pass; CACHE_READ maps the stored m.
#include "layerblend.h"
#include "procedural.h"
#include "effectmapped.h"

int uInvert;
float uIntensity;
float uScale;
int uSampling;
int uSeed;
float uWarpAmount;
float uWarpDetail;
float uWarpScale;
float uNoiseContrast;
float uOctaveWeight;
int uOctave;
int uFinalPass;
USE_TEXTURE2D_NOSAMPLER(tPrevious);

float noiseOctave(PROC_POINT uv)
{
    if (uScale > 65536.0)
        return 0.0;
    uint seed = (uint)uSeed;
    PROC_POINT p = uWarpAmount != 0.0 ? procWarpP(uv * uScale, uWarpAmount, uWarpDetail, uWarpScale, seed)
                                      : uv * uScale;
    float o = procNoiseP(p, seed);
    if (uSampling != 0)
        o = o >= 0.0 ? 0.5 : -0.5;
    return uNoiseContrast * o * uOctaveWeight;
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
    float sum = uOctave > 0 ? (tPrevious.Load(int3(p, 0)).x - 0.5) * 16.0 : 0.0;
    sum += noiseOctave(procPlacedPoint(vTexCoord, vWorldPosition));
    float m = saturate(0.5 + uIntensity * sum);
    m = uInvert != 0 ? 1.0 - m : m;
#if defined(CACHE_WRITE)
    LAYER_STORE(p, vec4(uFinalPass != 0 ? m : 0.5 + sum / 16.0, 0.0, 0.0, 1.0));
#else
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), mappedGradient(m), layerWeight(p)));
#endif
#endif
}
