#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/diffuseCommon.h"

// The raster scatter pass: the diffuse irradiance (no albedo) of subsurface pixels, which
// the pass then blurs by each pixel's profile. The sky's irradiance is looked up with
// the normal taken from view space into the sky's frame.

#define MAT_HAS_TRANSMISSION 1

float4 uScatterSH[9];
float4x4 uScatterViewSkyMatrix;
float4x4 uProjectionMatrix;
float uNearPlane;
float uMillimeterScale;

// The profile's radius in pixels at this depth, for the blur: millimetres to scene units
// to the screen through the projection's scale.
float SubsurfaceRadiusPixels(MaterialState m, float viewDepth, float screenHeight)
{
    float radius = m.scatterDepth * uMillimeterScale;
    float depth = max(viewDepth, uNearPlane);
    return radius * uProjectionMatrix[1][1] * 0.5 * screenHeight / depth;
}

void matTransmissionLight(inout MaterialState m, LightSample l)
{
    m.transmissionLight += saturate(dot(m.normal, l.direction)) * MAT_INV_PI * l.radiance * SubsurfaceMask;
}

void matTransmissionEnv(inout MaterialState m)
{
    float3 n = normalize(mul(uScatterViewSkyMatrix, float4(m.normal, 0.0)).xyz);
    m.transmissionLight += matSHIrradiance(uScatterSH, n) * MAT_INV_PI * SubsurfaceMask;
}
