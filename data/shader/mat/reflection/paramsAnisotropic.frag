// The anisotropic lobe's record, in every pass: the tangent direction (from the
// direction map, scaled, biased, swapped and rotated) and the aspect of the lobe.
#include "data/shader/mat/reflection/aniso.h"

static float3 _p(sAnisoTangent);
static float _p(sAnisoAspect);

// Record: texture word | swap << 27, half pair (scale, bias), half pair (cos, sin) of the
// rotation, float aspect.
void ReflectionAnisoGGXParams(inout MaterialState m, uint rec)
{
    uint word = matWord(rec);
    uint map = word & ~0x18000000u;
    float2 dir = float2(1.0, 0.0);
    if (map != 0u) {
        float2 scaleBias = matHalf2(rec + 1u);
        dir = matSampleMap(m, map).xy * scaleBias.x + scaleBias.y;
        if ((word & 0x08000000u) != 0u)
            dir = dir.yx;
    }
    float2 rotation = matHalf2(rec + 2u);
    dir = float2(dir.x * rotation.x - dir.y * rotation.y, dir.x * rotation.y + dir.y * rotation.x);
#ifdef SUBROUTINE_SECONDARY
    float3 N = m.ccNormal;
#else
    float3 N = m.normal;
#endif
    float3 T = m.tangent * dir.x + m.bitangent * dir.y;
    T = T - N * dot(N, T);
    float len = length(T);
    _p(sAnisoTangent) = len > 1e-5 ? T / len : normalize(cross(N, abs(N.z) < 0.999 ? float3(0.0, 0.0, 1.0)
                                                                                   : float3(1.0, 0.0, 0.0)));
    _p(sAnisoAspect) = matFloat(rec + 3u);
#ifndef SUBROUTINE_SECONDARY
    m.anisotropyDirection = _p(sAnisoTangent);
    m.anisotropy = 1.0 - _p(sAnisoAspect) * _p(sAnisoAspect);
#endif
}

#ifdef SUBROUTINE_SECONDARY
#define MAT_HAS_CLEARCOAT_REFLECTION 1
#define MAT_CLEARCOAT_REFLECTION_WORDS 4
void matClearcoatReflection(inout MaterialState m, uint rec) { ReflectionAnisoGGXParams(m, rec); }
#else
#define MAT_HAS_REFLECTION 1
#define MAT_REFLECTION_WORDS 4
void matReflection(inout MaterialState m, uint rec) { ReflectionAnisoGGXParams(m, rec); }
#endif
