// The variance the wavelet levels are guided by. Where a pixel's history holds four
// frames or more, the temporal one of its moments, scaled to what its integrated
// illumination holds; where it is shorter, the spread of the integrated illumination
// over the (2 VARIANCE_RADIUS + 1)^2 pixels around it on the same surface. Reads the
// accumulation's output (tInput, tMoments: layer uChannel), writes
// (illumination, variance) into slot 0 and the moments unchanged into slot 1 (the next
// frame's history moments). With HAS_REFRACTION the spread is taken over pixels of
// the centre's kind alone: letting light through or not (hybridRefracted.h).
#include "data/shader/scene/raytracing/hybrid/hybridFilter.h"
#ifdef HAS_REFRACTION
#include "data/shader/scene/raytracing/hybrid/hybridRefracted.h"
#endif

#ifndef VARIANCE_RADIUS
#define VARIANCE_RADIUS 3
#endif

USE_TEXTURE2DARRAY_NOSAMPLER(tInput);
USE_TEXTURE2DARRAY_NOSAMPLER(tMoments);
USE_TEXTURE2D_NOSAMPLER(tNormal);
USE_LOADSTORE_TEXTURE2DARRAY(float, uLevelOut, 0);
USE_LOADSTORE_TEXTURE2DARRAY(float, uMomentsOut, 1);
int uChannel;
float uAlphaMin;

COMPUTE(8, 8, 1)
{
    int2 pixel = int2(DISPATCH_THREAD_ID.xy);
    if (pixel.x >= uFilterSize.x || pixel.y >= uFilterSize.y)
        return;
    float4 centre = tInput.Load(int4(pixel, uChannel, 0));
    float4 moments = tMoments.Load(int4(pixel, uChannel, 0));
    uMomentsOut[int3(pixel, uChannel)] = moments;
    float length = moments.z;
    // The moments give the spread of single samples; the integrated illumination holds
    // about as many samples as its history, up to what the least weight lets it keep.
    float variance = centre.a / min(max(length, 1.0), (2.0 - uAlphaMin) / max(uAlphaMin, 1e-3));
    float4 normal = tNormal.Load(int3(hybridGuidePixel(pixel), 0));
    if (length < 4.0 && normal.w > 0.0) {
        float depth = normal.w;
        float2 s = float2(0.0, 0.0);
        float n = 0.0;
#ifdef HAS_REFRACTION
        bool refracts = hybridFilterRefracts(hybridGuidePixel(pixel));
#endif
        for (int y = -VARIANCE_RADIUS; y <= VARIANCE_RADIUS; ++y)
            for (int x = -VARIANCE_RADIUS; x <= VARIANCE_RADIUS; ++x) {
                int2 q = pixel + int2(x, y);
                if (q.x < 0 || q.y < 0 || q.x >= uFilterSize.x || q.y >= uFilterSize.y)
                    continue;
                // Depths of neighbours differ along a slope: allow for the distance.
                float tolerance = 1.0 + 0.5 * float(abs(x) + abs(y));
                float4 nq = tNormal.Load(int3(hybridGuidePixel(q), 0));
                if (nq.w <= 0.0 || dot(nq.xyz, normal.xyz) < 0.8 ||
                    abs(nq.w - depth) > tolerance * (0.02 * abs(depth) + 1e-4))
                    continue;
#ifdef HAS_REFRACTION
                if (hybridFilterRefracts(hybridGuidePixel(q)) != refracts)
                    continue;
#endif
                float l = hybridFilterLuminance(tInput.Load(int4(q, uChannel, 0)).rgb);
                s += float2(l, l * l);
                n += 1.0;
            }
        s /= max(n, 1.0);
        // The neighbours are integrated as this pixel is, so their spread is its own;
        // but it also holds the light's own slope (a highlight's falloff), which the
        // first level would blur into the history. Trusted in proportion to the
        // frames the history holds.
        variance = max(s.y - s.x * s.x, 0.0) * (max(length, 1.0) / 4.0);
    }
    uLevelOut[int3(pixel, uChannel)] = float4(centre.rgb, variance);
}
