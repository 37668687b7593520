#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/diffuseCommon.h"

// Lambertian diffusion in the traced passes: the lobe's value for a light and a
// cosine-distributed continuation direction. The environment comes from the traced
// rays, so the environment function adds nothing here.

#define MAT_HAS_DIFFUSION 1
#define MAT_HAS_DIFFUSION_SAMPLE 1

void matDiffusion(inout MaterialState m, uint rec) {}

float3 DiffusionLambertEval(MaterialState m, float3 l)
{
    return m.diffuse * (MAT_INV_PI * saturate(dot(m.normal, l)));
}

void matDiffusionLight(inout MaterialState m, LightSample l)
{
    m.diffuseLight += DiffusionLambertEval(m, l.direction) * l.radiance;
}

void matDiffusionEnv(inout MaterialState m) {}

// A continuation direction for two uniform numbers; returns the path weight
// (value x cos / pdf), which for Lambert is the diffuse colour.
float3 matDiffusionSample(inout MaterialState m, float2 u, out float3 direction, out float pdf)
{
    direction = matSampleCosine(m.normal, u, pdf);
    return pdf > 0.0 ? m.diffuse : float3(0.0, 0.0, 0.0);
}
