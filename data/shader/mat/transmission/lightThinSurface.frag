#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/diffuseCommon.h"

// Thin surface in the light pass: lights and the sky behind the surface shine through
// as a diffuse glow (Lambert about the back side's normal), and the scene behind is seen
// straight through (the scene copy sampled where the surface stands) for the unscattered
// share.

#define MAT_HAS_TRANSMISSION 1

USE_TEXTURE2D(tThinSurfaceBackground);
float2 uThinSurfacePixelSize;
float4x4 uThinSurfaceViewProjection;
float2 uThinSurfaceLodScaleBias;
float uThinSurfaceDither;
float4 uThinSurfaceSH[9]; // convolved with the cosine lobe: irradiance / pi per direction

void matTransmissionLight(inout MaterialState m, LightSample l)
{
    float back = saturate(dot(-m.normal, l.direction));
    m.transmissionLight += m.transmission * ThinSurfaceScatter * (MAT_INV_PI * back) * l.radiance;
}

void matTransmissionEnv(inout MaterialState m)
{
    float3 glow = max(matSHBasisDot(uThinSurfaceSH, -m.normal), float3(0.0, 0.0, 0.0)) * MAT_INV_PI;
    float4 clip = mul(uThinSurfaceViewProjection, float4(m.position, 1.0));
    float2 uv = clip.xy / max(clip.w, 1e-5) * float2(0.5, -0.5) + 0.5;
    float2 jitter = (frac(m.screenPosition * 0.5 + uThinSurfaceDither) - 0.5) * uThinSurfacePixelSize;
    float lod = max(ThinSurfaceScatter * uThinSurfaceLodScaleBias.x + uThinSurfaceLodScaleBias.y, 0.0);
    float3 behind = texture2DLod(tThinSurfaceBackground, saturate(uv + jitter), lod).rgb;
    m.transmissionLight += m.transmission * (glow * ThinSurfaceScatter + behind * (1.0 - ThinSurfaceScatter));
}
