// The hair lobe's light functions, shared by its light, sample and hybrid entries.
// Included once per copy; names go through _p (also the ones only some entries list). Follows the params entry.
#include "data/shader/mat/reflection/bcsdf.h"

#ifdef SUBROUTINE_SECONDARY
static const bool _p(sHairClearcoat) = true;
#else
static const bool _p(sHairClearcoat) = false;
#endif
static float3 _p(sHairColour);

float3 ReflectionGGXFresnel(float3 f0, float3 f90, float VoH) { return matFresnelSchlick(f0, f90, VoH); }

// The fibre colour the transmitted paths take on.
void ReflectionBCSDFPrecompute(MaterialState m) { _p(sHairColour) = m.albedo; }

// After layers blend, the colour follows the blended albedo.
void ReflectionBCSDFPrecomputeMerge(MaterialState m) { ReflectionBCSDFPrecompute(m); }

float3 _p(ReflectionBCSDFEvaluate)(MaterialState m, float3 L)
{
    float3 f = matHairScatter(_p(sHairTangent), m.view, L, _p(sHairRoughness), _p(sHairColour), _p(sHairTiltSin),
                              _p(sHairTiltCos));
    // On a surface the fibres lie in it: nothing comes from below.
    if (_p(sHairSurface))
        f *= saturate(dot(matLobeNormal(m, _p(sHairClearcoat)), L) * 4.0);
    return matLobeWeight(m, _p(sHairClearcoat)) * f;
}

// A direction around the mirror direction off the fibre, for the u point; weight
// receives the scattering over the probability of a uniform sphere sample.
float3 _p(ReflectionBCSDFSample)(MaterialState m, float2 u, out float3 weight)
{
    float z = 1.0 - 2.0 * u.x;
    float r = sqrt(max(1.0 - z * z, 0.0));
    float phi = 2.0 * MAT_PI * u.y;
    float3 L = float3(r * cos(phi), r * sin(phi), z);
    weight = _p(ReflectionBCSDFEvaluate)(m, L) * (4.0 * MAT_PI);
    return L;
}

void _p(matHairLight)(inout MaterialState m, LightSample l)
{
    ReflectionBCSDFPrecompute(m);
    m.specularLight += _p(ReflectionBCSDFEvaluate)(m, l.direction) * l.radiance;
}

// The sky as one light along the normal's reflection, spread by the roughness.
void _p(matHairEnv)(inout MaterialState m, float3 sky)
{
    ReflectionBCSDFPrecompute(m);
    float3 N = matLobeNormal(m, _p(sHairClearcoat));
    float3 R = reflect(-m.view, N);
    float3 f = matHairScatter(_p(sHairTangent), m.view, R, _p(sHairRoughness), _p(sHairColour), _p(sHairTiltSin),
                              _p(sHairTiltCos));
    // The lobes integrate to roughly their azimuthal mass over the sphere.
    m.specularLight += matLobeWeight(m, _p(sHairClearcoat)) * sky * saturate(f * _p(sHairRoughness));
}
