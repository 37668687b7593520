#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/diffuseCommon.h"

// Volumetric scattering in the path tracer: a random walk inside the object. The walk's
// extinction is 1 / radius per channel and its single-scattering albedo follows from the
// surface albedo by van de Hulst's inversion (so that the multiple scattering gives the
// albedo back), the phase function is Henyey-Greenstein with the record's anisotropy.

#define MAT_HAS_TRANSMISSION 1
#define MAT_HAS_TRANSMISSION_SAMPLE 1

// 0 in the first bounces of lighting views that leave the albedo out: no subsurface light.
int uSubsurfaceEnabled;

// Single-scattering albedo for a multiple-scattering albedo A.
float3 SubsurfaceSingleAlbedo(float3 a)
{
    float3 s = 4.09712 + 4.20863 * a - sqrt(9.59217 + 41.6808 * a + 17.7126 * a * a);
    return 1.0 - s * s;
}

float3 SubsurfaceExtinction(MaterialState m)
{
    return 1.0 / max(m.scatterColor, float3(1e-5, 1e-5, 1e-5));
}

// A direction scattered from the travelling direction w by Henyey-Greenstein with g.
float3 SubsurfaceSampleHG(float3 w, float g, float2 u)
{
    float cosTheta;
    if (abs(g) < 1e-3) {
        cosTheta = 1.0 - 2.0 * u.x;
    } else {
        float q = (1.0 - g * g) / (1.0 - g + 2.0 * g * u.x);
        cosTheta = (1.0 + g * g - q * q) / (2.0 * g);
    }
    float sinTheta = sqrt(max(1.0 - cosTheta * cosTheta, 0.0));
    float phi = 2.0 * MAT_PI * u.y;
    float3 t;
    float3 b;
    matBasis(w, t, b);
    return normalize(t * (sinTheta * cos(phi)) + b * (sinTheta * sin(phi)) + w * cosTheta);
}

void matTransmissionLight(inout MaterialState m, LightSample l)
{
    if (uSubsurfaceEnabled == 0)
        return;
    m.transmissionLight += SubsurfaceFuzz(m) * saturate(dot(m.normal, l.direction)) * l.radiance;
}

void matTransmissionEnv(inout MaterialState m) {}

// One walk step: u.x picks the free path (exponential in the channel u.z selects),
// u.y and u.z the new direction. The position moves by the step along -view (the
// direction travelled), the weight is the single-scattering albedo.
float3 matTransmissionSample(inout MaterialState m, float3 u, out float3 direction, out float pdf)
{
    if (uSubsurfaceEnabled == 0) {
        direction = m.normal;
        pdf = 0.0;
        return float3(0.0, 0.0, 0.0);
    }
    float3 sigma = SubsurfaceExtinction(m);
    int c = u.z < 0.3333 ? 0 : (u.z < 0.6667 ? 1 : 2);
    float s = c == 0 ? sigma.r : (c == 1 ? sigma.g : sigma.b);
    float distance = -log(max(1.0 - u.x, 1e-6)) / s;
    float3 travel = -m.view;
    m.position += travel * distance;
    direction = SubsurfaceSampleHG(travel, SubsurfaceAnisotropy, float2(u.y, frac(u.z * 3.0)));
    pdf = 1.0;
    return SubsurfaceSingleAlbedo(saturate(m.albedo)) * SubsurfaceMask;
}
