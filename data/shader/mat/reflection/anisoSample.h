// The anisotropic lobe for passes that trace rays (sampleAnisotropic, hybridAnisotropic):
// evaluation, sampling of the stretched visible normals and the slot light functions.
// Included once per copy; names go through _p. Follows the params entry.
#include "data/shader/mat/reflection/aniso.h"

#ifdef SUBROUTINE_SECONDARY
static const bool _p(sAnisoClearcoat) = true;
#else
static const bool _p(sAnisoClearcoat) = false;
#endif
// Shared by evaluation and sampling, which read it without computing it, so
// ReflectionAnisoGGXPrecompute must run for the current material before either.
static float2 _p(sAnisoAlpha);

float3 ReflectionGGXFresnel(float3 f0, float3 f90, float VoH) { return matFresnelSchlick(f0, f90, VoH); }

// A direction-map texel to a tangent-plane direction: scale and bias, swap, rotation.
float2 ReflectionAnisoGGXScaleRotateAndBias(float2 texel, float2 scaleBias, bool swap, float2 rotation)
{
    // With texel (1, 0.5), scaleBias (2, -1), swap set and rotation (0, 1): (1, 0) becomes (0, 1),
    // then (-1, 0).
    float2 d = texel * scaleBias.x + scaleBias.y;
    if (swap)
        d = d.yx;
    return float2(d.x * rotation.x - d.y * rotation.y, d.x * rotation.y + d.y * rotation.x);
}

void ReflectionAnisoGGXPrecompute(MaterialState m)
{
    // Roughness 0.5 with aspect 0.5 gives 0.25 / 0.5 = 0.5 along the tangent and 0.25 * 0.5 =
    // 0.125 across it.
    _p(sAnisoAlpha) = matAnisoAlphas(matLobeRoughness(m, _p(sAnisoClearcoat)), _p(sAnisoAspect));
}

void ReflectionAnisoGGXPrecomputeMerge(MaterialState m) { ReflectionAnisoGGXPrecompute(m); }

float3 ReflectionAnisoGGXEvaluate(MaterialState m, float3 L)
{
    bool cc = _p(sAnisoClearcoat);
    // The cosine to L is already included and directions below the surface give zero, so callers
    // multiply by radiance only.
    return matLobeWeight(m, cc) * matAnisoReflect(matLobeNormal(m, cc), _p(sAnisoTangent), m.view, L,
                                                   _p(sAnisoAlpha), matLobeSpecular(m, cc), matLobeEdge(m, cc));
}

// Stretched visible-normal sampling; weight receives F G2 / G1.
float3 ReflectionAnisoGGXSample(MaterialState m, float2 u, out float3 weight)
{
    bool cc = _p(sAnisoClearcoat);
    float3 N = matLobeNormal(m, cc);
    float3 T = _p(sAnisoTangent);
    float3 B = cross(N, T);
    float2 alpha = _p(sAnisoAlpha);
    // The floor keeps a grazing or back-facing view just above the surface, so the stretch and the
    // masking term stay finite.
    float3 v = float3(dot(m.view, T), dot(m.view, B), max(dot(m.view, N), 1e-4));
    float3 vh = normalize(float3(alpha.x * v.x, alpha.y * v.y, v.z));
    float lensq = vh.x * vh.x + vh.y * vh.y;
    // Looking straight down the normal leaves no projected length to divide by; any tangent serves
    // there.
    float3 t1 = lensq > 0.0 ? float3(-vh.y, vh.x, 0.0) / sqrt(lensq) : float3(1.0, 0.0, 0.0);
    float3 t2 = cross(vh, t1);
    float r = sqrt(u.x);
    float phi = 2.0 * MAT_PI * u.y;
    float p1 = r * cos(phi);
    float p2 = r * sin(phi);
    float s = 0.5 * (1.0 + vh.z);
    // Squeezes the disk to the part visible from vh. Head on, s = 1 leaves p2 alone; with vh.z =
    // 0, s = 0.5 and p1 = 0 moves p2 = -1 to 0.
    p2 = (1.0 - s) * sqrt(max(1.0 - p1 * p1, 0.0)) + s * p2;
    float3 nh = p1 * t1 + p2 * t2 + sqrt(max(0.0, 1.0 - p1 * p1 - p2 * p2)) * vh;
    float3 h = normalize(float3(alpha.x * nh.x, alpha.y * nh.y, max(nh.z, 1e-6)));
    float3 H = T * h.x + B * h.y + N * h.z;
    float3 L = reflect(-m.view, H);
    float3 l = float3(dot(L, T), dot(L, B), dot(L, N));
    // A visible normal can still reflect the view below the surface. L is returned regardless, so
    // the zero weight is what marks the sample as carrying nothing.
    if (l.z <= 0.0) {
        weight = float3(0.0, 0.0, 0.0);
        return L;
    }
    float lv = matAnisoLambda(v, alpha);
    float G2 = 1.0 / (1.0 + lv + matAnisoLambda(l, alpha));
    float G1 = 1.0 / (1.0 + lv);
    float3 F = ReflectionGGXFresnel(matLobeSpecular(m, cc), matLobeEdge(m, cc), saturate(dot(m.view, H)));
    // The distribution and the view cosine cancel against the probability. With both lambdas 0.5,
    // G2 / G1 = 0.5 / 0.667 = 0.75; the ratio never exceeds 1.
    weight = matLobeWeight(m, cc) * F * (G2 / G1);
    return L;
}

#ifdef SUBROUTINE_SECONDARY
#define MAT_HAS_CLEARCOAT_REFLECTION_LIGHT 1
void matClearcoatReflectionLight(inout MaterialState m, LightSample l)
{
    ReflectionAnisoGGXPrecompute(m);
    m.specularLight += ReflectionAnisoGGXEvaluate(m, l.direction) * l.radiance;
}
void matClearcoatReflectionEnv(inout MaterialState m)
{
    // The coat's sky term uses the plain mirror direction and ignores the tangent, unlike the base
    // lobe's.
    float3 N = m.ccNormal;
    m.specularLight += m.ccWeight * matSkyReflection(reflect(-m.view, N), m.ccRoughness) *
                       matGGXAlbedo(saturate(dot(N, m.view)), m.ccRoughness, m.ccSpecular);
}
#else
#define MAT_HAS_REFLECTION_LIGHT 1
void matReflectionLight(inout MaterialState m, LightSample l)
{
    ReflectionAnisoGGXPrecompute(m);
    m.specularLight += ReflectionAnisoGGXEvaluate(m, l.direction) * l.radiance;
}
void matReflectionEnv(inout MaterialState m)
{
    float3 N = m.normal;
    // Only the sky lookup is bent; the albedo below keeps the unbent normal.
    float3 R = matAnisoBentReflection(N, _p(sAnisoTangent), m.view, m.anisotropy, m.roughness);
    m.specularLight += matSkyReflection(R, m.roughness) * matGGXAlbedo(saturate(dot(N, m.view)), m.roughness,
                                                                     m.specular);
}
#endif
