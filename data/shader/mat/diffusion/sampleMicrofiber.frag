#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/diffuseCommon.h"
#include "data/shader/mat/diffusion/microfiberCommon.h"

// Microfiber diffusion in the traced passes: the sheen lobe plus the energy-scaled
// Lambert lobe for lights, and cosine sampling (the sheen is broad enough that the
// cosine pdf serves both lobes) for continuation rays.

#define MAT_HAS_DIFFUSION 1
#define MAT_HAS_DIFFUSION_SAMPLE 1

static float MicrofiberDiffuseScale;

void matDiffusion(inout MaterialState m, uint rec)
{
    SheenMapParams(m, rec);
    float e = MicrofiberSheenAlbedo(dot(m.normal, m.view), m.sheenRoughness);
    MicrofiberDiffuseScale = 1.0 - e * saturate(max(m.sheen.r, max(m.sheen.g, m.sheen.b)));
}

float3 MicrofiberEvalCos(MaterialState m, float3 l)
{
    float ndl = saturate(dot(m.normal, l));
    return m.diffuse * (MAT_INV_PI * ndl) * MicrofiberDiffuseScale +
           m.sheen * MicrofiberSheenCos(m.normal, m.view, l, m.sheenRoughness);
}

void matDiffusionLight(inout MaterialState m, LightSample l)
{
    m.diffuseLight += MicrofiberEvalCos(m, l.direction) * l.radiance;
}

void matDiffusionEnv(inout MaterialState m) {}

float3 matDiffusionSample(inout MaterialState m, float2 u, out float3 direction, out float pdf)
{
    direction = matSampleCosine(m.normal, u, pdf);
    return pdf > 0.0 ? MicrofiberEvalCos(m, direction) / pdf : float3(0.0, 0.0, 0.0);
}
