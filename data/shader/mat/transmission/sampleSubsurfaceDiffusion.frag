#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/diffuseCommon.h"

// The diffusion profile in the traced passes. Light leaving the surface near where it
// entered follows Burley's normalised diffusion profile
//     R(r) = A s (exp(-s r) + exp(-s r / 3)) / (8 pi r)
// with the surface albedo A and the shape s = 1.85 - A + 7 |A - 0.8|^3 per unit of the
// mean free path (the record's radius). The traced passes sample an exit point at a
// distance drawn from the profile and shade it with a Lambert lobe; over a flat surface
// this gives back the albedo, so the lobe's colour is the albedo.

#define MAT_HAS_TRANSMISSION 1
#define MAT_HAS_TRANSMISSION_SAMPLE 1
// The traced surface record says so (data/shader/mat/matTraceSurface.h).
#define MAT_TRACE_SUBSURFACE 1

// 0 in the first bounces of lighting views that leave the albedo out: no subsurface light.
int uSubsurfaceEnabled;

float SubsurfaceShape(float a)
{
    float d = abs(a - 0.8);
    return 1.85 - a + 7.0 * d * d * d;
}

// A distance from the profile (for one channel's radius d): the two exponentials are
// picked in proportion to their weight (1/4 and 3/4) and inverted exactly.
float SubsurfaceSampleRadius(float albedo, float d, float2 u)
{
    float s = SubsurfaceShape(albedo) / max(d, 1e-5);
    float scale = u.x < 0.25 ? 1.0 : 3.0;
    return -scale * log(max(1.0 - u.y, 1e-6)) / s;
}

void matTransmissionLight(inout MaterialState m, LightSample l)
{
    if (uSubsurfaceEnabled == 0)
        return;
    float ndl = saturate(dot(m.normal, l.direction));
    m.transmissionLight += m.albedo * (MAT_INV_PI * ndl) * l.radiance * SubsurfaceMask;
    m.transmissionLight += SubsurfaceFuzz(m) * ndl * l.radiance;
}

void matTransmissionEnv(inout MaterialState m) {}

// u.xy pick a distance (for the channel u.z chooses), returned in pdf's place as the
// exit offset along a random tangent direction; the direction leaving is cosine
// distributed about the normal at the exit.
float3 matTransmissionSample(inout MaterialState m, float3 u, out float3 direction, out float pdf)
{
    if (uSubsurfaceEnabled == 0) {
        direction = m.normal;
        pdf = 0.0;
        return float3(0.0, 0.0, 0.0);
    }
    int c = u.z < 0.3333 ? 0 : (u.z < 0.6667 ? 1 : 2);
    float3 radii = m.scatterColor;
    float d = c == 0 ? radii.r : (c == 1 ? radii.g : radii.b);
    float a = c == 0 ? m.albedo.r : (c == 1 ? m.albedo.g : m.albedo.b);
    float r = SubsurfaceSampleRadius(a, d, u.xy);
    float3 t;
    float3 b;
    matBasis(m.normal, t, b);
    float phi = 2.0 * MAT_PI * frac(u.z * 3.0);
    m.position += (t * cos(phi) + b * sin(phi)) * r;
    direction = matSampleCosine(m.normal, frac(u.xy * 7.0), pdf);
    return m.albedo * SubsurfaceMask;
}
