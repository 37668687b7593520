// The hybrid renderer's rays traced for part of the pixels (hybridCheckerboard.h),
// resolved: a pixel the frame's pattern left out takes the light of the traced pixels
// of its 3 x 3 neighbourhood where they see the same surface (same sub-mesh, normals
// within about 25 degrees). On the checkerboard the traced neighbours are the four edge
// ones; at the lowest quality's quarter pattern one, two or four of the eight. Traced
// pixels are only read, so each resolve works in place. It runs over the surface queue
// (hybridRayQueue.h), dispatched indirectly: the pixels that see the sky have nothing
// to resolve. Three programs:
//   (no define)         the diffuse paths: the indirect light and the first bounce's
//                       straight part (bHybridLighting[4p + 1], [4p + 3].yzw); with none
//                       on the same surface, those of any traced neighbour that hit
//   RESOLVE_SPECULAR    the reflections off the checkerboard (bHybridLighting[4p + 2]),
//                       the same fallback; it runs before the reflections are
//                       resampled: where their half-resolution reservoirs are then laid
//                       in a radiance layer, the write (reservoirWrite.comp) completes
//                       the pixels off the checkerboard there itself, and the passes
//                       after it read the layer there (hybridRadiance.h)
//   RESOLVE_REFRACTION  what surfaces that let light through show behind them
//                       (uRefractionTemp: rgb the light, a 1 where the pixel holds it),
//                       traced on the checkerboard (traceHybridRefraction.comp). Only
//                       neighbours on the same sub-mesh give their light (the same
//                       normal first, else any of that sub-mesh): at a silhouette the
//                       glass never takes what a neighbour of another object shows. A
//                       pixel with none such holds nothing (a 0).
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"
#define HYBRID_SURFACE_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"

#ifdef RESOLVE_REFRACTION
USE_LOADSTORE_TEXTURE2D(float, uRefractionTemp, 10);
#else
USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
#endif
#ifdef RESOLVE_REFRACTION
// Kind 2 of the surface record: the surface lets light through.
bool hybridResolveRefracts(uint p) { return tracePathHalves(bPathSurface[2u * p + 1u].y).y == 2.0; }
#endif

COMPUTE(8, 8, 1)
{
    uint2 pixel;
    if (!hybridSurfacePixel(GROUP_ID, GROUP_INDEX, pixel))
        return;
#if defined(RESOLVE_SPECULAR) || defined(RESOLVE_REFRACTION)
    bool resolves = hybridCheckerSkipped(pixel);
#else
    bool resolves = hybridGISkipped(pixel);
#endif
    if (!resolves)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float4 hit = bPathHits[2u * p];
    if (asuint(hit.w) == HYBRID_NO_HIT)
        return;
#ifdef RESOLVE_REFRACTION
    if (!hybridResolveRefracts(p))
        return;
#endif
    float3 n = normalize(bPathHits[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    HybridResolved first = hybridResolvedNone(), second = hybridResolvedNone();
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            int2 q = int2(pixel) + int2(x, y);
            if ((x == 0 && y == 0) || q.x < 0 || q.y < 0 || q.x >= uTraceSize.x || q.y >= uTraceSize.y)
                continue;
#if defined(RESOLVE_SPECULAR) || defined(RESOLVE_REFRACTION)
            if (hybridCheckerSkipped(uint2(q)))
                continue;
#else
            if (hybridGISkipped(uint2(q)))
                continue;
#endif
            uint k = uint(q.y) * uint(uTraceSize.x) + uint(q.x);
            float4 other = bPathHits[2u * k];
            if (asuint(other.w) == HYBRID_NO_HIT)
                continue;
            float3 m = normalize(bPathHits[2u * k + 1u].xyz + float3(0.0, 0.0, 1e-12));
            bool sameObject = asuint(other.w) == asuint(hit.w);
            bool sameSurface = sameObject && dot(n, m) > 0.9;
#ifdef RESOLVE_REFRACTION
            float4 seen = uRefractionTemp[q];
            if (sameObject && seen.a > 0.5)
                hybridResolveAdd(first, seen.rgb, sameSurface);
#elif defined(RESOLVE_SPECULAR)
            hybridResolveAdd(first, bHybridLighting[4u * k + 2u].rgb, sameSurface);
#else
            hybridResolveAdd(first, bHybridLighting[4u * k + 1u].rgb, sameSurface);
            hybridResolveAdd(second, bHybridLighting[4u * k + 3u].yzw, sameSurface);
#endif
        }
#ifdef RESOLVE_REFRACTION
    uRefractionTemp[pixel] = float4(hybridResolvedLight(first), first.anyCount > 0.0 ? 1.0 : 0.0);
#elif defined(RESOLVE_SPECULAR)
    bHybridLighting[4u * p + 2u] = float4(hybridResolvedLight(first), 0.0);
#else
    bHybridLighting[4u * p + 1u] = float4(hybridResolvedLight(first), 0.0);
    float keep = bHybridLighting[4u * p + 3u].x;
    bHybridLighting[4u * p + 3u] = float4(keep, hybridResolvedLight(second));
#endif
}
