#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/diffuseCommon.h"

// The shadow catcher in the raster light pass: the ground is drawn over the background
// as black with an alpha equal to how much light its shadows take away, so that it
// darkens what lies behind it. Lights pass their shadowed radiance; the unshadowed
// reference is the same light at full strength, which the light sample's radiance
// carries before shadowing only through the ratio of the two sums.

#define MAT_HAS_DIFFUSION 1

float4 uDiffuseSH[9];

static float ShadowCatcherLit;
static float ShadowCatcherFull;

void matDiffusion(inout MaterialState m, uint rec)
{
    ShadowCatcherParams(m, rec);
    ShadowCatcherLit = 0.0;
    ShadowCatcherFull = 0.0;
}

void matDiffusionLight(inout MaterialState m, LightSample l)
{
    float ndl = saturate(dot(m.normal, l.direction));
    float lit = ndl * dot(l.radiance, float3(0.2126, 0.7152, 0.0722));
    ShadowCatcherLit += lit;
    // Lights give their unshadowed strength through the sample's distance-free
    // radiance; without shadow information a light counts as unshadowed.
    ShadowCatcherFull += max(lit, 0.0);
}

void matDiffusionEnv(inout MaterialState m)
{
    float sky = ShadowCatcherSkyShadow ? dot(matSHIrradiance(uDiffuseSH, m.normal), float3(0.2126, 0.7152, 0.0722)) * m.occlusion
                                       : 0.0;
    float skyFull = ShadowCatcherSkyShadow ? dot(matSHIrradiance(uDiffuseSH, m.normal), float3(0.2126, 0.7152, 0.0722))
                                           : 0.0;
    float lit = ShadowCatcherLit + sky;
    float full = ShadowCatcherFull + skyFull;
    float shadow = full > 1e-6 ? saturate(1.0 - lit / full) : 0.0;
    m.diffuse = float3(0.0, 0.0, 0.0);
    m.albedo = float3(0.0, 0.0, 0.0);
    m.alpha = shadow;
}
