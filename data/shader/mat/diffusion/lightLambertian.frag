#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/diffuseCommon.h"

// Lambertian diffusion in the lit passes: albedo / pi times the cosine-weighted light,
// and the sky's irradiance from its spherical-harmonic coefficients.

#define MAT_HAS_DIFFUSION 1

float4 uDiffuseSH[9];

void matDiffusion(inout MaterialState m, uint rec) {}

void matDiffusionLight(inout MaterialState m, LightSample l)
{
    float ndl = saturate(dot(m.normal, l.direction));
    m.diffuseLight += m.diffuse * (MAT_INV_PI * ndl) * l.radiance;
}

void matDiffusionEnv(inout MaterialState m)
{
    m.diffuseLight += m.diffuse * (MAT_INV_PI * matSHIrradiance(uDiffuseSH, m.normal));
}
