// The GGX lobe in the light pass: point lights through the microfacet model with
// height-correlated Smith visibility, the sky through the lobe's pre-convolved albedo.
// May stand in both reflection slots; names of this copy go through _p.
#include "data/shader/mat/reflection/ggx.h"

float _p(uReflectionBrightness);
// The low byte of the frame's random word: turns the sample disk from frame to frame.
float _p(uGGXDither);
// 24 disk points (radius, cos, sin) spreading the sky look-ups over the lobe.
float3 _p(uGGXRands)[24];

#ifdef SUBROUTINE_SECONDARY
static const bool _p(sGGXClearcoat) = true;
#else
static const bool _p(sGGXClearcoat) = false;
#endif

float3 ReflectionGGXFresnel(float3 f0, float3 f90, float VoH) { return matFresnelSchlick(f0, f90, VoH); }

void ReflectionGGXLight(inout MaterialState m, LightSample l)
{
    bool cc = _p(sGGXClearcoat);
    float3 N = matLobeNormal(m, cc);
    float3 r = matGGXReflect(N, m.view, l.direction, matLobeRoughness(m, cc), matLobeSpecular(m, cc),
                             matLobeEdge(m, cc));
    m.specularLight += matLobeWeight(m, cc) * r * l.radiance;
}

void ReflectionGGXEnv(inout MaterialState m)
{
    bool cc = _p(sGGXClearcoat);
    float3 N = matLobeNormal(m, cc);
    float roughness = matLobeRoughness(m, cc);
    float NoV = saturate(dot(N, m.view));
    float3 R = reflect(-m.view, N);
    float3 up = abs(R.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
    float3 T = normalize(cross(up, R));
    float3 B = cross(R, T);
    // Four look-ups on a disk as wide as the lobe: smooth lobes see the mirror direction.
    float spread = matGGXAlpha(roughness);
    uint first = uint(_p(uGGXDither)) % 24u;
    float3 sky = float3(0.0, 0.0, 0.0);
    for (uint i = 0u; i < 4u; ++i) {
        float2 d = matDiskPoint(_p(uGGXRands)[(first + i * 6u) % 24u], _p(uGGXDither)) * spread;
        sky += matSkyReflection(normalize(R + T * d.x + B * d.y), roughness);
    }
    sky *= 0.25 * _p(uReflectionBrightness);
    float3 albedo = matGGXAlbedo(NoV, roughness, matLobeSpecular(m, cc));
    m.specularLight += matLobeWeight(m, cc) * sky * albedo;
}

// The merge of the component-view pass adds this entry itself, after the slots: a slot
// class that already defines the slot functions (a params entry) keeps its own.
#ifdef SUBROUTINE_SECONDARY
#ifndef MAT_HAS_CLEARCOAT_REFLECTION
#define MAT_HAS_CLEARCOAT_REFLECTION 1
#define MAT_CLEARCOAT_REFLECTION_WORDS 0
void matClearcoatReflection(inout MaterialState m, uint rec) {}
#endif
#ifndef MAT_HAS_CLEARCOAT_REFLECTION_LIGHT
#define MAT_HAS_CLEARCOAT_REFLECTION_LIGHT 1
void matClearcoatReflectionLight(inout MaterialState m, LightSample l) { ReflectionGGXLight(m, l); }
void matClearcoatReflectionEnv(inout MaterialState m) { ReflectionGGXEnv(m); }
#endif
#else
#ifndef MAT_HAS_REFLECTION
#define MAT_HAS_REFLECTION 1
#define MAT_REFLECTION_WORDS 0
void matReflection(inout MaterialState m, uint rec) {}
#endif
#ifndef MAT_HAS_REFLECTION_LIGHT
#define MAT_HAS_REFLECTION_LIGHT 1
void matReflectionLight(inout MaterialState m, LightSample l) { ReflectionGGXLight(m, l); }
void matReflectionEnv(inout MaterialState m) { ReflectionGGXEnv(m); }
#endif
#endif
