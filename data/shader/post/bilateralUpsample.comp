// "Upsample Radiance Buffer": the half-resolution bounce light (hybridLowResGI.h) at
// every pixel of the frame, guided by depth and normal. A pixel takes the texels around
// its place in the reduced frame by their bilinear weights times how well their
// representatives show its own surface: the same geometry, normals that agree (cos^32)
// and a point near the pixel's tangent plane; so the light stays on its side of a
// silhouette. Where no texel within one around it shows its surface (a feature thinner
// than the reduced frame's texels), the pixel keeps its own resampled light. Reads the
// light from layer uGILayer of tInput (the filter's result, or the write's radiance when
// the frame is not filtered), whether a texel holds any from the write's radiance
// (tWritten, alpha), and writes the illumination into slot 5.
#include "data/shader/scene/raytracing/hybrid/hybridLowResGI.h"

USE_TEXTURE2DARRAY_NOSAMPLER(tInput);
USE_TEXTURE2DARRAY_NOSAMPLER(tWritten);
USE_LOADSTORE_TEXTURE2D(float, uUpsampled, 5);
int2 uLowResSize;
int uGILayer;

struct HybridUpsampleSum {
    float3 light;
    float weight;
};

void hybridUpsampleTap(inout HybridUpsampleSum s, int2 q, float bilinear, uint geometry, float3 position, float3 n,
                       float scale)
{
    if (q.x < 0 || q.y < 0 || q.x >= uLowResSize.x || q.y >= uLowResSize.y)
        return;
    if (tWritten.Load(int4(q, uGILayer, 0)).a <= 0.0)
        return;
    uint k = hybridPixelIndex(hybridRepresentative(q));
    float4 hit = bPathHits[2u * k];
    if (asuint(hit.w) != geometry)
        return;
    float3 m = normalize(bPathHits[2u * k + 1u].xyz + float3(0.0, 0.0, 1e-12));
    float c = saturate(dot(n, m));
    c *= c;
    c *= c;
    c *= c;
    c *= c;
    float plane = abs(dot(hit.xyz - position, n)) / scale;
    float w = bilinear * c * c * exp(-plane);
    if (!(w > 1e-6))
        return;
    s.light += tInput.Load(int4(q, uGILayer, 0)).rgb * w;
    s.weight += w;
}

COMPUTE(8, 8, 1)
{
    int2 pixel = int2(DISPATCH_THREAD_ID.xy);
    if (pixel.x >= uTraceSize.x || pixel.y >= uTraceSize.y)
        return;
    uint p = hybridPixelIndex(pixel);
    float4 hit = bPathHits[2u * p];
    if (asuint(hit.w) == HYBRID_NO_HIT) {
        uUpsampled[pixel] = float4(0.0, 0.0, 0.0, 0.0);
        return;
    }
    float3 n = normalize(bPathHits[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    float scale = 0.01 * max(length(bPathAttribs[2u * p + 1u].xyz), 1.0) + 1e-4;
    // Texel t stands for pixel 2t: an odd pixel lies halfway between two.
    int2 base = pixel >> 1;
    float2 f = float2(pixel & 1) * 0.5;
    HybridUpsampleSum s;
    s.light = float3(0.0, 0.0, 0.0);
    s.weight = 0.0;
    for (int k = 0; k < 4; ++k) {
        int2 o = int2(k & 1, k >> 1);
        float bilinear = (o.x != 0 ? f.x : 1.0 - f.x) * (o.y != 0 ? f.y : 1.0 - f.y);
        if (bilinear > 0.0)
            hybridUpsampleTap(s, base + o, bilinear, asuint(hit.w), hit.xyz, n, scale);
    }
    // None of the nearest on this surface: any within one texel that is.
    for (int k = 0; k < 9 && s.weight <= 0.0; ++k)
        hybridUpsampleTap(s, base + int2(k % 3 - 1, k / 3 - 1), 0.1, asuint(hit.w), hit.xyz, n, scale);
    float3 light = s.weight > 0.0 ? s.light / s.weight : hybridGIIllumination(p);
    if (any(isnan(light)) || any(isinf(light)))
        light = float3(0.0, 0.0, 0.0);
    uUpsampled[pixel] = float4(max(light, float3(0.0, 0.0, 0.0)), 1.0);
}
