// The hair lobe in the light pass.
#include "data/shader/mat/reflection/bcsdfLobe.h"

float _p(uBCSDF_ReflectionBrightness);
// The frame's random word: turns the sky look-up from frame to frame.
int _p(uBCSDF_Seed);

void ReflectionBCSDFLight(inout MaterialState m, LightSample l) { _p(matHairLight)(m, l); }

void ReflectionBCSDFEnv(inout MaterialState m)
{
    float3 N = matLobeNormal(m, _p(sHairClearcoat));
    float jitter = float(uint(_p(uBCSDF_Seed)) & 255u) / 255.0 - 0.5;
    float3 R = normalize(reflect(-m.view, N) + _p(sHairTangent) * jitter * _p(sHairRoughness));
    float3 sky = textureCubeLod(tBCSDFReflectionCubeMap, R, _p(sHairRoughness) * 6.0).xyz;
    _p(matHairEnv)(m, sky * _p(uBCSDF_ReflectionBrightness));
}

#ifdef SUBROUTINE_SECONDARY
#define MAT_HAS_CLEARCOAT_REFLECTION_LIGHT 1
void matClearcoatReflectionLight(inout MaterialState m, LightSample l) { ReflectionBCSDFLight(m, l); }
void matClearcoatReflectionEnv(inout MaterialState m) { ReflectionBCSDFEnv(m); }
#else
#define MAT_HAS_REFLECTION_LIGHT 1
void matReflectionLight(inout MaterialState m, LightSample l) { ReflectionBCSDFLight(m, l); }
void matReflectionEnv(inout MaterialState m) { ReflectionBCSDFEnv(m); }
#endif
