#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/diffuseCommon.h"

// Thin surface in the traced passes: lights behind the surface glow through it
// (Lambert about the back normal); continuation rays pass straight on, or scatter into
// the back hemisphere with a cosine distribution, chosen by the scatter share.

#define MAT_HAS_TRANSMISSION 1
#define MAT_HAS_TRANSMISSION_SAMPLE 1

void matTransmissionLight(inout MaterialState m, LightSample l)
{
    float back = saturate(dot(-m.normal, l.direction));
    m.transmissionLight += m.transmission * ThinSurfaceScatter * (MAT_INV_PI * back) * l.radiance;
}

void matTransmissionEnv(inout MaterialState m) {}

float3 matTransmissionSample(inout MaterialState m, float3 u, out float3 direction, out float pdf)
{
    if (u.z >= ThinSurfaceScatter) {
        direction = -m.view;
        pdf = 1.0 - ThinSurfaceScatter;
        return m.transmission;
    }
    float p;
    direction = matSampleCosine(-m.normal, u.xy, p);
    pdf = ThinSurfaceScatter * p;
    return m.transmission;
}
