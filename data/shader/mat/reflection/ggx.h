#ifndef MAT_REFLECTION_GGX_H
#define MAT_REFLECTION_GGX_H

// The GGX (Trowbridge-Reitz) microfacet lobe shared by the reflection subroutines of
// both reflection slots: distribution, height-correlated Smith visibility, Fresnel, the
// lobe's directional albedo from the pre-convolved table and the sky's reflection.
// Included by every copy of a reflection subroutine, so it is guarded.

#include "data/shader/mat/matCommon.h"

// Directional albedo E(cos view, perceptual roughness, F0) of the lobe with Fresnel and
// masking-shadowing: a 16^3 volume sampled at texel centres.
USE_TEXTURE3D(tFresnelGGX);
USE_TEXTURECUBE(tReflectionCubeMap);
// How much of the specular lobe the ray-traced passes let through as caustics.
float uReflectionCaustics;

// Perceptual roughness to the distribution width; very smooth lobes keep a small width
// so a point light stays a finite highlight.
float matGGXAlpha(float roughness)
{
    float r = clamp(roughness, 0.03, 1.0);
    return r * r;
}

float matGGXDistribution(float NoH, float alpha)
{
    float a2 = alpha * alpha;
    float t = NoH * NoH * (a2 - 1.0) + 1.0;
    return a2 / (MAT_PI * t * t);
}

float matGGXLambda(float NoX, float alpha)
{
    float c = max(NoX, 1e-4);
    float tan2 = (1.0 - c * c) / (c * c);
    return 0.5 * (sqrt(1.0 + alpha * alpha * tan2) - 1.0);
}

// Height-correlated Smith masking-shadowing.
float matGGXShadowing(float NoV, float NoL, float alpha)
{
    return 1.0 / (1.0 + matGGXLambda(NoV, alpha) + matGGXLambda(NoL, alpha));
}

float3 matFresnelSchlick(float3 f0, float3 f90, float VoH)
{
    float k = pow(saturate(1.0 - VoH), 5.0);
    return f0 + (f90 - f0) * k;
}

// The cosine-weighted reflectance of one light: D G F / (4 NoV NoL) times NoL.
float3 matGGXReflect(float3 N, float3 V, float3 L, float roughness, float3 f0, float3 f90)
{
    float NoL = dot(N, L);
    float NoV = max(dot(N, V), 1e-4);
    if (NoL <= 0.0)
        return float3(0.0, 0.0, 0.0);
    float3 H = normalize(V + L);
    float alpha = matGGXAlpha(roughness);
    float D = matGGXDistribution(saturate(dot(N, H)), alpha);
    float G = matGGXShadowing(NoV, NoL, alpha);
    float3 F = matFresnelSchlick(f0, f90, saturate(dot(V, H)));
    return F * (D * G / (4.0 * NoV));
}

float matGGXAlbedoChannel(float NoV, float roughness, float f0)
{
    const float lo = 0.5 / 16.0;
    const float hi = 15.5 / 16.0;
    float3 uvw = clamp(float3(NoV, roughness, f0), float3(lo, lo, lo), float3(hi, hi, hi));
    return texture3DLod(tFresnelGGX, uvw, 0.0).x;
}

// The share of uniform incoming light the lobe reflects toward the viewer, per channel.
float3 matGGXAlbedo(float NoV, float roughness, float3 f0)
{
    float r = saturate(roughness);
    return float3(matGGXAlbedoChannel(NoV, r, f0.x), matGGXAlbedoChannel(NoV, r, f0.y),
                  matGGXAlbedoChannel(NoV, r, f0.z));
}

// The sky's radiance around direction R, blurrier for rougher lobes.
float3 matSkyReflection(float3 R, float roughness)
{
    return textureCubeLod(tReflectionCubeMap, R, saturate(roughness) * 6.0).xyz;
}

// A point of the unit disk from a random table entry (r, cos, sin) rotated by a dither.
float2 matDiskPoint(float3 entry, float dither)
{
    float a = dither * (2.0 * MAT_PI / 256.0);
    float c = cos(a);
    float s = sin(a);
    float2 d = float2(entry.y * c - entry.z * s, entry.z * c + entry.y * s);
    return d * entry.x;
}

// Which of the two lobe sets a slot function works on.
float3 matLobeNormal(MaterialState m, bool clearcoat) { return clearcoat ? m.ccNormal : m.normal; }
float matLobeRoughness(MaterialState m, bool clearcoat) { return clearcoat ? m.ccRoughness : m.roughness; }
float3 matLobeSpecular(MaterialState m, bool clearcoat) { return clearcoat ? m.ccSpecular : m.specular; }
float3 matLobeEdge(MaterialState m, bool clearcoat)
{
    return clearcoat ? float3(1.0, 1.0, 1.0) : m.fresnelEdge;
}
float matLobeWeight(MaterialState m, bool clearcoat) { return clearcoat ? m.ccWeight : 1.0; }

#endif
