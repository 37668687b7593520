#include "data/shader/mat/matCommon.h"

// Raster refraction: the view ray bends at the surface (Snell's law with the layer's
// index), travels the object's estimated thickness, and the copy of the lit scene is
// sampled where that point projects, blurred by roughness through its mip chain.

USE_TEXTURE2D(tRefractionBackground);
float2 uRefractionPixelSize;
float4x4 uRefractionViewProjection;
float2 uRefractionLodScaleBias;
float uRefractionDither;

// The scene behind the surface along the refracted view ray, and the path length.
float3 RefractionBackground(inout MaterialState m, out float pathLength)
{
    float3 n = TransmissivityNormal(m);
    float3 incident = -m.view;
    float3 r = refract(incident, n, 1.0 / max(m.ior, 1.0));
    if (dot(r, r) < 1e-6)
        r = reflect(incident, n);
    pathLength = max(m.thickness, 0.0);
    float3 exitPoint = m.position + r * pathLength;
    float3 straightPoint = m.position + incident * pathLength;
    float4 bent = mul(uRefractionViewProjection, float4(exitPoint, 1.0));
    float4 straight = mul(uRefractionViewProjection, float4(straightPoint, 1.0));
    float2 uvBent = bent.xy / max(bent.w, 1e-5) * float2(0.5, -0.5) + 0.5;
    float2 uvStraight = straight.xy / max(straight.w, 1e-5) * float2(0.5, -0.5) + 0.5;
    // The distortion limit keeps the offset to a share of the screen.
    float2 offset = uvBent - uvStraight;
    float limit = 1.0 - RefractionDistortion;
    float len = length(offset);
    if (len > limit && len > 0.0)
        offset *= limit / len;
    // A per-pixel sub-texel jitter hides the blocks of the coarse mips.
    float2 jitter = (frac(m.screenPosition * 0.5 + uRefractionDither) - 0.5) * uRefractionPixelSize;
    float2 uv = saturate(uvStraight + offset + jitter);
    float lod = max(m.roughness * uRefractionLodScaleBias.x + uRefractionLodScaleBias.y, 0.0);
    return texture2DLod(tRefractionBackground, uv, lod).rgb;
}
