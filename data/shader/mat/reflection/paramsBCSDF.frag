// The hair lobe's record, in every pass: whether the surface is a strand, the cuticle
// tilt terms, the radial roughness and the fibre direction on surfaces.
#include "data/shader/mat/reflection/bcsdf.h"

static float3 _p(sHairTangent);
static float _p(sHairRoughness);
static float3 _p(sHairTiltSin);
static float3 _p(sHairTiltCos);
static bool _p(sHairSurface);

// Record: surface flag, sines, cosines, roughness map word, roughness pair (value,
// invert), direction map word, direction flags (scale and bias, swap), rotation pair.
void ReflectionBCSDFParams(inout MaterialState m, uint rec)
{
    _p(sHairSurface) = matWord(rec) != 0u;
    _p(sHairTiltSin) = matFloat3(rec + 1u);
    _p(sHairTiltCos) = matFloat3(rec + 4u);
    uint roughnessMap = matWord(rec + 7u);
    float2 pair = matHalf2(rec + 8u);
    float roughness = abs(pair.x);
    if (roughnessMap != 0u) {
        float t = matChannel(matSampleMap(m, roughnessMap), roughnessMap);
        roughness *= pair.y > 0.5 ? t : 1.0 - t;
    }
    _p(sHairRoughness) = roughness;
    float3 T = m.tangent;
    if (_p(sHairSurface)) {
        uint directionMap = matWord(rec + 9u);
        uint flags = matWord(rec + 10u);
        float2 d = float2(1.0, 0.0);
        if (directionMap != 0u) {
            d = matSampleMap(m, directionMap).xy;
            if ((flags & 1u) != 0u)
                d = d * 2.0 - 1.0;
            if ((flags & 2u) != 0u)
                d = d.yx;
        }
        float2 rotation = matHalf2(rec + 11u);
        d = float2(d.x * rotation.x - d.y * rotation.y, d.x * rotation.y + d.y * rotation.x);
        T = m.tangent * d.x + m.bitangent * d.y;
        T = T - m.normal * dot(m.normal, T);
    }
    float len = length(T);
    _p(sHairTangent) = len > 1e-5 ? T / len : float3(1.0, 0.0, 0.0);
}

#ifdef SUBROUTINE_SECONDARY
#define MAT_HAS_CLEARCOAT_REFLECTION 1
#define MAT_CLEARCOAT_REFLECTION_WORDS 12
void matClearcoatReflection(inout MaterialState m, uint rec) { ReflectionBCSDFParams(m, rec); }
#else
#define MAT_HAS_REFLECTION 1
#define MAT_REFLECTION_WORDS 12
void matReflection(inout MaterialState m, uint rec) { ReflectionBCSDFParams(m, rec); }
#endif
