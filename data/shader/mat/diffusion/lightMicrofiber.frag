#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/diffuseCommon.h"
#include "data/shader/mat/diffusion/microfiberCommon.h"

// Microfiber diffusion in the lit passes: Lambert under a cloth sheen lobe. Lights use
// the lobe directly; the sky's diffuse part uses the spherical-harmonic irradiance, its
// sheen part the reflection cube, sampled along the table of directions around the
// normal (rotated per pixel by the dither) and weighted by the lobe.

#define MAT_HAS_DIFFUSION 1

float4 uDiffuseSH[9];
USE_TEXTURECUBE(tSheenReflectionCubeMap);
float uSheenReflectionBrightness;
float uSheenDither;
float4 uSheenRands[32];
// The sheen lobe's LTC fit (kept for area lights).
USE_TEXTURE2D(tMicrofiberLTCMatrix);
USE_TEXTURE2D(tMicrofiberLTCMagnitudeFresnel);

static float MicrofiberDiffuseScale;

void matDiffusion(inout MaterialState m, uint rec)
{
    SheenMapParams(m, rec);
    float e = MicrofiberSheenAlbedo(dot(m.normal, m.view), m.sheenRoughness);
    MicrofiberDiffuseScale = 1.0 - e * saturate(max(m.sheen.r, max(m.sheen.g, m.sheen.b)));
}

void matDiffusionLight(inout MaterialState m, LightSample l)
{
    float ndl = saturate(dot(m.normal, l.direction));
    float3 diffuse = m.diffuse * (MAT_INV_PI * ndl) * MicrofiberDiffuseScale;
    float3 sheen = m.sheen * MicrofiberSheenCos(m.normal, m.view, l.direction, m.sheenRoughness);
    m.diffuseLight += (diffuse + sheen) * l.radiance;
}

void matDiffusionEnv(inout MaterialState m)
{
    m.diffuseLight += m.diffuse * (MAT_INV_PI * MicrofiberDiffuseScale) * matSHIrradiance(uDiffuseSH, m.normal);
    // Sheen: the cube's radiance averaged over cosine-distributed directions, each
    // weighted by the lobe over its pdf, then scaled to the table's albedo.
    float3 t;
    float3 b;
    matBasis(m.normal, t, b);
    float angle = uSheenDither * (2.0 * MAT_PI / 256.0);
    float ca = cos(angle);
    float sa = sin(angle);
    float3 sum = float3(0.0, 0.0, 0.0);
    float weight = 0.0;
    for (int i = 0; i < 32; ++i) {
        float4 s = uSheenRands[i];
        float c = s.z * ca - s.w * sa;
        float d = s.w * ca + s.z * sa;
        float3 l = normalize(t * (s.x * c) + b * (s.x * d) + m.normal * s.y);
        float pdf = max(s.y, 1e-3) * MAT_INV_PI;
        float w = MicrofiberSheenCos(m.normal, m.view, l, m.sheenRoughness) / pdf;
        sum += textureCubeLod(tSheenReflectionCubeMap, l, 0.0).rgb * w;
        weight += w;
    }
    float e = MicrofiberSheenAlbedo(dot(m.normal, m.view), m.sheenRoughness);
    float3 radiance = weight > 0.0 ? sum / weight : float3(0.0, 0.0, 0.0);
    m.diffuseLight += m.sheen * e * radiance * uSheenReflectionBrightness;
}
