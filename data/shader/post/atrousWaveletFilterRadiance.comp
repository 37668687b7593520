// One level of the hybrid filter's edge-aware wavelet over a lighting channel's
// illumination: a (2 FILTER_RADIUS + 1)^2 B3-spline kernel (with RADIUS_REDUCTION,
// 3 x 3 beyond the first level) with holes of uStep pixels
// whose weights stop at depth edges (scaled by the local depth slope), at normals that
// turn away and at luminance differences large against the variance (blurred over
// 3 x 3 at the first level); the variance goes through with the squared weights. Reads
// layer uChannel of tInput (illumination, variance), writes it in slot 0. With
// HAS_REFRACTION a surface that lets light through and one that does not never
// mix (hybridRefracted.h).
#include "data/shader/scene/raytracing/hybrid/hybridFilter.h"
#ifdef HAS_REFRACTION
#include "data/shader/scene/raytracing/hybrid/hybridRefracted.h"
#endif

#ifndef FILTER_RADIUS
#define FILTER_RADIUS 2
#endif

USE_TEXTURE2DARRAY_NOSAMPLER(tInput);
USE_TEXTURE2D_NOSAMPLER(tNormal);
USE_LOADSTORE_TEXTURE2DARRAY(float, uLevelOut, 0);
int uChannel;
int uStep;
float uStrength;  // widens the luminance edge: the user's filter strength

float4 hybridLevelAt(int2 q) { return tInput.Load(int4(clamp(q, int2(0, 0), uFilterSize.xy - 1), uChannel, 0)); }
float hybridDepthAt(int2 q)
{
    return tNormal.Load(int3(hybridGuidePixel(clamp(q, int2(0, 0), uFilterSize.xy - 1)), 0)).w;
}

COMPUTE(8, 8, 1)
{
    int2 p = int2(DISPATCH_THREAD_ID.xy);
    if (p.x >= uFilterSize.x || p.y >= uFilterSize.y)
        return;
    float4 centre = hybridLevelAt(p);
    float4 np = tNormal.Load(int3(hybridGuidePixel(p), 0));
    if (np.w <= 0.0) {
        uLevelOut[int3(p, uChannel)] = centre;
        return;
    }
    float lp = hybridFilterLuminance(centre.rgb);
    float zp = np.w;
#ifdef HAS_REFRACTION
    bool refracts = hybridFilterRefracts(hybridGuidePixel(p));
#endif
    // The depth slope on p's own side: the smaller one-sided difference, so that a
    // silhouette does not pass for a steep surface.
    float2 slope = float2(min(abs(hybridDepthAt(p + int2(1, 0)) - zp), abs(zp - hybridDepthAt(p - int2(1, 0)))),
                          min(abs(hybridDepthAt(p + int2(0, 1)) - zp), abs(zp - hybridDepthAt(p - int2(0, 1)))));
    // The first level blurs the variance over 3 x 3 so that a single noisy estimate does
    // not decide; later levels read a variance the levels before have filtered already.
    float blurred = centre.a;
    if (uStep == 1) {
        blurred = 0.0;
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                blurred += hybridLevelAt(p + int2(x, y)).a * ((x == 0 ? 0.5 : 0.25) * (y == 0 ? 0.5 : 0.25));
    }
    float lumaScale = 2.0 * max(uStrength, 0.05) * sqrt(max(blurred, 0.0)) + 1e-4;
    float3 sum = float3(0.0, 0.0, 0.0);
    float variance = 0.0;
    float total = 0.0;
    int radius = FILTER_RADIUS;
#ifdef RADIUS_REDUCTION
    // Levels after the first take the 3 x 3 kernel: the bounce light they smooth is
    // slow to change, and the widening holes still carry it out to 30 pixels.
    if (uStep > 1)
        radius = 1;
#endif
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x) {
            int2 q = p + int2(x, y) * uStep;
            if (q.x < 0 || q.y < 0 || q.x >= uFilterSize.x || q.y >= uFilterSize.y)
                continue;
            float4 nq = tNormal.Load(int3(hybridGuidePixel(q), 0));
            if (nq.w <= 0.0)
                continue;
#ifdef HAS_REFRACTION
            if (hybridFilterRefracts(hybridGuidePixel(q)) != refracts)
                continue;
#endif
            float4 s = tInput.Load(int4(q, uChannel, 0));
            float zq = nq.w;
            float zScale = dot(slope, abs(float2(q - p))) + 1e-3 * abs(zp) + 1e-6;
            float wn = hybridFilterNormalWeight(np.xyz, nq.xyz);
            float w = hybridFilterKernel(abs(x), radius) * hybridFilterKernel(abs(y), radius) * wn *
                      exp(-abs(zp - zq) / zScale - abs(lp - hybridFilterLuminance(s.rgb)) / lumaScale);
            sum += s.rgb * w;
            variance += s.a * w * w;
            total += w;
        }
    uLevelOut[int3(p, uChannel)] = total > 0.0 ? float4(sum / total, variance / (total * total)) : centre;
}
