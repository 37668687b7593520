#ifndef MAT_REFLECTION_BCSDF_H
#define MAT_REFLECTION_BCSDF_H

// The hair fibre lobe: three paths through a dielectric cylinder (R, TT, TRT), each a
// longitudinal Gaussian tilted by the cuticle angle times a pre-integrated azimuthal
// term. Guarded: every copy of the lobe shares it.

#include "data/shader/mat/reflection/ggx.h"

// N_p(phi, azimuthal roughness) for p = 0..3 in RGBA: phi over 2 pi across, the
// roughness (0.05 .. 1) down.
USE_TEXTURE2D(tNpLUT);
USE_TEXTURECUBE(tBCSDFReflectionCubeMap);

float4 matHairAzimuthal(float phi, float roughness)
{
    float b = clamp(roughness, 0.05, 1.0);
    float2 uv = float2(frac(phi / (2.0 * MAT_PI)), (b - 0.05) / 0.95);
    return texture2DLod(tNpLUT, uv, 0.0);
}

float matHairLongitudinal(float sinSum, float width)
{
    float w = max(width, 0.02);
    return exp(-0.5 * sinSum * sinSum / (w * w)) / (sqrt(2.0 * MAT_PI) * w);
}

// Scattering toward the viewer for light from L around fibre direction T, times the
// light's cosine to the fibre; tilt holds sin and cos of a, 2a and 4a (a: cuticle angle).
float3 matHairScatter(float3 T, float3 V, float3 L, float roughness, float3 colour, float3 tiltSin,
                      float3 tiltCos)
{
    float sinI = clamp(dot(L, T), -1.0, 1.0);
    float sinO = clamp(dot(V, T), -1.0, 1.0);
    float cosI = sqrt(max(1.0 - sinI * sinI, 0.0));
    float cosO = sqrt(max(1.0 - sinO * sinO, 0.0));
    float3 lp = L - T * sinI;
    float3 vp = V - T * sinO;
    float denom = sqrt(max(dot(lp, lp) * dot(vp, vp), 1e-12));
    float phi = acos(clamp(dot(lp, vp) / denom, -1.0, 1.0));
    float4 np = matHairAzimuthal(phi, roughness);
    float r = clamp(roughness, 0.02, 1.0);
    // The outgoing elevation turned by the path's tilt: R by 2a, TT by -a, TRT by -4a.
    float sinR = sinO * tiltCos.y - cosO * tiltSin.y;
    float sinTT = sinO * tiltCos.x + cosO * tiltSin.x;
    float sinTRT = sinO * tiltCos.z + cosO * tiltSin.z;
    float mR = matHairLongitudinal(sinI + sinR, r);
    float mTT = matHairLongitudinal(sinI + sinTT, 0.5 * r);
    float mTRT = matHairLongitudinal(sinI + sinTRT, 2.0 * r);
    float3 c = saturate(colour);
    float3 f = mR * np.x + mTT * np.y * c + mTRT * np.z * c * c + mTRT * np.w * c * c * c;
    return f * cosI;
}

#endif
