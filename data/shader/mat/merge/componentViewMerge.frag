// Component view: one property of the layers' surface per view mode (uComponentMode),
// with the mode's value, two vectors and a matrix from the merge subroutine. The shaded
// modes light a fixed grey or the untextured surface by the sky's spherical harmonics
// and the scene's lights, each light darkened by its shadow mask.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

#define MAT_MERGE_OUTPUTS 1

int uComponentMode;
int uComponentData;
float4 uComponentScalar0;
float4 uComponentScalar1;
float4x4 uComponentMat;
// The sky's radiance coefficients: the Lambertian entry the merge adds to this pass
// declares them (the merge binds them under that entry's name).
#include "data/shader/mat/diffusion/diffuseCommon.h"
#ifndef MAT_HAS_DIFFUSION
float4 uDiffuseSH[9];
#endif
#include "data/shader/scene/rasterLights.h"

// Irradiance at the surface from the sky and the lights, for a Lambertian reflectance.
float3 matComponentIrradiance(MaterialState m, float3 n)
{
    float3 e = matSHIrradiance(uDiffuseSH, n);
    int count = rasterLightCount();
    [loop]
    for (int i = 0; i < count; ++i) {
        LightSample l = rasterLightSample(i, m).centre;
        e += l.radiance * saturate(dot(n, l.direction));
    }
    return e;
}

// A stable colour per integer id.
float3 matIdColor(uint id)
{
    uint h = id * 2654435761u;
    h ^= h >> 15;
    return float3(float(h & 255u), float((h >> 8) & 255u), float((h >> 16) & 255u)) / 255.0;
}

float matLuminance(float3 c) { return dot(c, float3(0.2126, 0.7152, 0.0722)); }

void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
    int mode = uComponentMode;
    float3 c = float3(0.0, 0.0, 0.0);
    float3 n = m.normal;
    if (mode == 2) {
        c = 0.5 * matComponentIrradiance(m, n) * MAT_INV_PI;
    } else if (mode == 5 || mode == 20) {
        c = float3(m.alpha, m.alpha, m.alpha);
    } else if (mode == 6) {
        float along = -mul(uComponentMat, float4(m.position, 0.0)).z;
        float t = saturate((along - uComponentScalar0.x) / max(uComponentScalar0.y - uComponentScalar0.x, 1e-6));
        c = float3(t, t, t);
    } else if (mode == 7) {
        float t = saturate(dot(n, m.view));
        c = float3(t, t, t);
    } else if (mode == 8) {
        float3 s = m.objectNormal;
        if (uComponentData == 1)
            s = float3(dot(n, normalize(m.tangent)), dot(n, normalize(m.bitangent)), dot(n, m.vertexNormal));
        else if (uComponentData == 2)
            s = mul(uComponentMat, float4(n, 0.0)).xyz;
        c = matEncodeNormal(normalize(s + float3(0.0, 0.0, 1e-7)) * uComponentScalar0.xyz);
    } else if (mode == 9) {
        c = saturate((m.position - uComponentScalar0.xyz) / max(uComponentScalar1.xyz - uComponentScalar0.xyz, 1e-6));
    } else if (mode == 11 || mode == 12) {
        c = matIdColor(uint(uComponentData));
    } else if (mode == 13) {
        c = m.albedo;
    } else if (mode == 14) {
        float t = saturate(0.5 * uComponentScalar0.x);
        c = float3(t, t, t);
    } else if (mode == 15) {
        c = m.emissive;
    } else if (mode == 16) {
        c = float3(1.0 - m.roughness, 1.0 - m.roughness, 1.0 - m.roughness);
    } else if (mode == 17) {
        float t = saturate((matLuminance(m.specular) - 0.04) / 0.96);
        c = float3(t, t, t);
    } else if (mode == 18) {
        c = m.specular;
    } else if (mode == 19) {
        c = float3(m.roughness, m.roughness, m.roughness);
    } else {
        // Untextured and the lit modes: the surface's diffuse colour under the sky and lights.
        c = m.diffuse * matComponentIrradiance(m, n) * MAT_INV_PI * m.occlusion + m.emissive;
    }
    o0 = float4(c, m.alpha);
}
