#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/diffusion/diffuseCommon.h"

// Refraction in the traced passes: a continuation ray through the surface, refracted by
// Snell's law about a normal perturbed by the roughness (GGX-distributed microfacet
// normal), or reflected where Fresnel (Schlick, from the index) picks reflection.
// Lights do not reach through a dielectric directly: they arrive along traced paths.

#define MAT_HAS_TRANSMISSION 1
#define MAT_HAS_TRANSMISSION_SAMPLE 1
// The traced surface record says so (data/shader/mat/matTraceSurface.h).
#define MAT_TRACE_REFRACTION 1

void matTransmissionLight(inout MaterialState m, LightSample l) {}

void matTransmissionEnv(inout MaterialState m) {}

// A GGX microfacet normal around n for alpha = roughness^2.
float3 RefractionSampleGGX(float3 n, float alpha, float2 u)
{
    float a2 = alpha * alpha;
    float cosTheta = sqrt((1.0 - u.x) / max(1.0 + (a2 - 1.0) * u.x, 1e-6));
    float sinTheta = sqrt(max(1.0 - cosTheta * cosTheta, 0.0));
    float phi = 2.0 * MAT_PI * u.y;
    float3 t;
    float3 b;
    matBasis(n, t, b);
    return normalize(t * (sinTheta * cos(phi)) + b * (sinTheta * sin(phi)) + n * cosTheta);
}

// u.xy pick the microfacet, u.z the lobe. Returns the path weight; pdf is that of the
// chosen lobe's discrete choice (the microfacet pdf cancels in the weight).
float3 matTransmissionSample(inout MaterialState m, float3 u, out float3 direction, out float pdf)
{
    float3 n = TransmissivityNormal(m);
    bool entering = dot(m.view, n) > 0.0;
    float3 facing = entering ? n : -n;
    float alpha = max(m.roughness * m.roughness, 1e-3);
    float3 h = RefractionSampleGGX(facing, alpha, u.xy);
    float eta = entering ? 1.0 / m.ior : m.ior;
    float f0 = (m.ior - 1.0) / (m.ior + 1.0);
    f0 *= f0;
    float vh = saturate(dot(m.view, h));
    float fresnel = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
    float3 r = refract(-m.view, h, eta);
    bool total = dot(r, r) < 1e-6;
    if (total || u.z < fresnel) {
        direction = reflect(-m.view, h);
        pdf = total ? 1.0 : fresnel;
        return float3(1.0, 1.0, 1.0) * RefractionMask;
    }
    direction = normalize(r);
    pdf = 1.0 - fresnel;
    // Absorption along the way is applied by the medium the ray enters.
    return m.transmission;
}
