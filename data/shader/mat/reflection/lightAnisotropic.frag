// The anisotropic lobe in the light pass. Follows its params entry, which has read the
// tangent and aspect of this copy.
#include "data/shader/mat/reflection/aniso.h"

float _p(uReflectionBrightness);
// 32 disk points (radius, cos, sin) and a per-frame dither (angle byte, table offset).
float3 _p(uAnisoRands)[32];
float2 _p(uAnisoDither);

#ifdef SUBROUTINE_SECONDARY
static const bool _p(sAnisoClearcoat) = true;
#else
static const bool _p(sAnisoClearcoat) = false;
#endif
static float2 _p(sAnisoAlpha);

float3 ReflectionGGXFresnel(float3 f0, float3 f90, float VoH) { return matFresnelSchlick(f0, f90, VoH); }

// The widths of this pixel's lobe.
void ReflectionAnisotropicPrecompute(MaterialState m)
{
    _p(sAnisoAlpha) = matAnisoAlphas(matLobeRoughness(m, _p(sAnisoClearcoat)), _p(sAnisoAspect));
}

// After layers blend the roughness, the widths follow the blended value.
void ReflectionAnisotropicPrecomputeMerge(MaterialState m) { ReflectionAnisotropicPrecompute(m); }

void ReflectionAnisotropicLight(inout MaterialState m, LightSample l)
{
    bool cc = _p(sAnisoClearcoat);
    float3 r = matAnisoReflect(matLobeNormal(m, cc), _p(sAnisoTangent), m.view, l.direction, _p(sAnisoAlpha),
                               matLobeSpecular(m, cc), matLobeEdge(m, cc));
    m.specularLight += matLobeWeight(m, cc) * r * l.radiance;
}

void ReflectionAnisotropicEnv(inout MaterialState m)
{
    bool cc = _p(sAnisoClearcoat);
    float3 N = matLobeNormal(m, cc);
    float3 T = _p(sAnisoTangent);
    float roughness = matLobeRoughness(m, cc);
    float anisotropy = 1.0 - _p(sAnisoAspect) * _p(sAnisoAspect);
    float3 R = matAnisoBentReflection(N, T, m.view, anisotropy, roughness);
    float3 B = cross(N, T);
    // Look-ups spread along the highlight's long axis by the lobe's widths.
    uint first = uint(_p(uAnisoDither).y * 32.0) % 32u;
    float3 sky = float3(0.0, 0.0, 0.0);
    for (uint i = 0u; i < 4u; ++i) {
        float2 d = matDiskPoint(_p(uAnisoRands)[(first + i * 8u) % 32u], _p(uAnisoDither).x);
        sky += matSkyReflection(normalize(R + T * d.x * _p(sAnisoAlpha).x + B * d.y * _p(sAnisoAlpha).y), roughness);
    }
    sky *= 0.25 * _p(uReflectionBrightness);
    float NoV = saturate(dot(N, m.view));
    m.specularLight += matLobeWeight(m, cc) * sky * matGGXAlbedo(NoV, roughness, matLobeSpecular(m, cc));
}

#ifdef SUBROUTINE_SECONDARY
#define MAT_HAS_CLEARCOAT_REFLECTION_LIGHT 1
void matClearcoatReflectionLight(inout MaterialState m, LightSample l)
{
    ReflectionAnisotropicPrecompute(m);
    ReflectionAnisotropicLight(m, l);
}
void matClearcoatReflectionEnv(inout MaterialState m)
{
    ReflectionAnisotropicPrecompute(m);
    ReflectionAnisotropicEnv(m);
}
#else
#define MAT_HAS_REFLECTION_LIGHT 1
void matReflectionLight(inout MaterialState m, LightSample l)
{
    ReflectionAnisotropicPrecompute(m);
    ReflectionAnisotropicLight(m, l);
}
void matReflectionEnv(inout MaterialState m)
{
    ReflectionAnisotropicPrecompute(m);
    ReflectionAnisotropicEnv(m);
}
#endif
