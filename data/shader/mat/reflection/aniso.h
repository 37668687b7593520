#ifndef MAT_REFLECTION_ANISO_H
#define MAT_REFLECTION_ANISO_H

// The anisotropic GGX lobe: widths along and across a tangent direction, the stretched
// distribution and its Smith masking. Guarded: every copy of the lobe shares it.

#include "data/shader/mat/reflection/ggx.h"

// The two widths for a roughness and the record's aspect sqrt(1 - 0.95 anisotropy).
float2 matAnisoAlphas(float roughness, float aspect)
{
    float a = matGGXAlpha(roughness);
    float k = max(aspect, 0.05);
    return float2(clamp(a / k, 1e-3, 1.0), clamp(a * k, 1e-3, 1.0));
}

// h, v in the lobe frame (tangent, bitangent, normal).
float matAnisoDistribution(float3 h, float2 alpha)
{
    float3 s = float3(h.x / alpha.x, h.y / alpha.y, h.z);
    float d = dot(s, s);
    return 1.0 / (MAT_PI * alpha.x * alpha.y * d * d);
}

float matAnisoLambda(float3 v, float2 alpha)
{
    float z2 = max(v.z * v.z, 1e-8);
    float t = (alpha.x * alpha.x * v.x * v.x + alpha.y * alpha.y * v.y * v.y) / z2;
    return 0.5 * (sqrt(1.0 + t) - 1.0);
}

// Cosine-weighted reflectance of the lobe toward L (all vectors in world space).
float3 matAnisoReflect(float3 N, float3 T, float3 V, float3 L, float2 alpha, float3 f0, float3 f90)
{
    float NoL = dot(N, L);
    if (NoL <= 0.0)
        return float3(0.0, 0.0, 0.0);
    float3 B = cross(N, T);
    float3 H = normalize(V + L);
    float3 h = float3(dot(H, T), dot(H, B), dot(H, N));
    float3 v = float3(dot(V, T), dot(V, B), max(dot(V, N), 1e-4));
    float3 l = float3(dot(L, T), dot(L, B), NoL);
    float G = 1.0 / (1.0 + matAnisoLambda(v, alpha) + matAnisoLambda(l, alpha));
    float3 F = matFresnelSchlick(f0, f90, saturate(dot(V, H)));
    return F * (matAnisoDistribution(h, alpha) * G / (4.0 * v.z));
}

// The reflection vector bent toward the normal across the long axis of the highlight,
// the usual stand-in for the stretched lobe when reading a pre-filtered sky.
float3 matAnisoBentReflection(float3 N, float3 T, float3 V, float anisotropy, float roughness)
{
    float3 B = cross(N, T);
    float3 across = anisotropy >= 0.0 ? B : T;
    float3 tangentView = cross(across, V);
    float3 bent = normalize(cross(tangentView, across));
    float k = abs(anisotropy) * saturate(4.0 * roughness);
    float3 n = normalize(lerp(N, bent, k));
    return reflect(-V, n);
}

#endif
