#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/diffuseCommon.h"

// The shadow catcher in the raster light pass: the ground is drawn over the background
// as black with an alpha equal to the share of the light its shadows take away, so it
// darkens what lies behind it and nothing else. The sky's share (when "Sky Shadow" is
// on) is its irradiance lost to occlusion. A light sample carries its radiance with the
// shadow already applied, so lights count as unshadowed here: they add to both sums.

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
    float lit = saturate(dot(m.normal, l.direction)) * dot(l.radiance, float3(0.2126, 0.7152, 0.0722));
    ShadowCatcherLit += lit;
    ShadowCatcherFull += lit;
}

void matDiffusionEnv(inout MaterialState m)
{
    if (ShadowCatcherSkyShadow) {
        float sky = dot(matSHIrradiance(uDiffuseSH, m.normal), float3(0.2126, 0.7152, 0.0722));
        ShadowCatcherLit += sky * m.occlusion;
        ShadowCatcherFull += sky;
    }
    float shadow = ShadowCatcherFull > 1e-6 ? saturate(1.0 - ShadowCatcherLit / ShadowCatcherFull) : 0.0;
    m.diffuse = float3(0.0, 0.0, 0.0);
    m.albedo = float3(0.0, 0.0, 0.0);
    m.alpha = shadow;
}
