#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/diffuseCommon.h"

// Subsurface in the raster light pass. The scatter pass left the screen's diffuse
// irradiance blurred by each pixel's diffusion profile in tScatterBuffer; the masked
// share of the diffuse light is replaced by it (times the albedo unless the component
// view shows lighting only). Lights also shine through thin parts (translucency): a
// wrapped back-lit term that fades with the radius relative to the distance the light
// travels in millimetres. The fuzz adds a rim.

#define MAT_HAS_TRANSMISSION 1

USE_TEXTURE2D(tScatterBuffer);
int uScatterUseAlbedo;
float uNearPlane;
float uMillimeterScale;

void matTransmissionLight(inout MaterialState m, LightSample l)
{
    float3 fuzz = SubsurfaceFuzz(m) * saturate(dot(m.normal, l.direction));
    m.transmissionLight += fuzz * l.radiance;
    if (!SubsurfaceTranslucency)
        return;
    // Translucency: light from behind through a thickness guessed from the radius.
    float back = saturate(dot(-m.normal, l.direction) * 0.5 + 0.5);
    float radiusMM = max(m.scatterDepth, 1e-3);
    float3 reach = exp(-1.0 / max(m.scatterColor * radiusMM, float3(1e-3, 1e-3, 1e-3)));
    m.transmissionLight += m.albedo * reach * (MAT_INV_PI * back * back) * l.radiance * SubsurfaceMask;
}

void matTransmissionEnv(inout MaterialState m)
{
    int2 pixel = int2(m.screenPosition);
    float3 scattered = tScatterBuffer.Load(int3(pixel, 0)).rgb;
    float3 base = uScatterUseAlbedo != 0 ? m.albedo : float3(1.0, 1.0, 1.0);
    // The scattered light stands in for the masked share of the diffuse light.
    m.transmissionLight += base * scattered * SubsurfaceMask;
    m.diffuseLight *= 1.0 - SubsurfaceMask;
}
