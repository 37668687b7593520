// The hybrid renderer's diffuse paths and reflection rays traced for part of the pixels
// (hybridCheckerboard.h), resolved: a pixel off the frame's diffuse pattern takes the
// indirect light (and the first bounce's light) of the traced pixels of its 3 x 3
// neighbourhood, and a pixel off the checkerboard the reflected light of the reflecting
// ones, where they see the same surface (same sub-mesh, normals within about 25
// degrees); with none on the same surface, those of any traced neighbour that hit; else
// none. On the checkerboard the traced neighbours are the four edge ones; at the lowest
// quality's quarter pattern one, two or four of the eight. Traced pixels are only read,
// so the resolve works in place. It runs over the surface queue (hybridRayQueue.h),
// dispatched indirectly: the pixels that see the sky have nothing to resolve.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"
#define HYBRID_SURFACE_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);

// The neighbours' light, averaged over those on the same surface, else over any.
struct HybridResolved {
    float3 same, any;
    float sameCount, anyCount;
};

void hybridResolveAdd(inout HybridResolved r, float3 light, bool sameSurface)
{
    r.any += light;
    r.anyCount += 1.0;
    if (sameSurface) {
        r.same += light;
        r.sameCount += 1.0;
    }
}

float3 hybridResolvedLight(HybridResolved r)
{
    return r.sameCount > 0.0 ? r.same / r.sameCount
                             : (r.anyCount > 0.0 ? r.any / r.anyCount : float3(0.0, 0.0, 0.0));
}

COMPUTE(8, 8, 1)
{
    uint2 pixel;
    if (!hybridSurfacePixel(GROUP_ID, GROUP_INDEX, pixel))
        return;
    bool diffuse = hybridGISkipped(pixel), reflection = hybridCheckerSkipped(pixel);
    if (!diffuse && !reflection)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float4 hit = bPathHits[2u * p];
    if (asuint(hit.w) == HYBRID_NO_HIT)
        return;
    float3 n = normalize(bPathHits[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    HybridResolved indirect, straight, reflected;
    indirect.same = indirect.any = float3(0.0, 0.0, 0.0);
    indirect.sameCount = indirect.anyCount = 0.0;
    straight = indirect;
    reflected = indirect;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            int2 q = int2(pixel) + int2(x, y);
            if ((x == 0 && y == 0) || q.x < 0 || q.y < 0 || q.x >= uTraceSize.x || q.y >= uTraceSize.y)
                continue;
            bool diffuseTraced = diffuse && !hybridGISkipped(uint2(q));
            bool reflectionTraced = reflection && !hybridCheckerSkipped(uint2(q));
            if (!diffuseTraced && !reflectionTraced)
                continue;
            uint k = uint(q.y) * uint(uTraceSize.x) + uint(q.x);
            float4 other = bPathHits[2u * k];
            if (asuint(other.w) == HYBRID_NO_HIT)
                continue;
            float3 m = normalize(bPathHits[2u * k + 1u].xyz + float3(0.0, 0.0, 1e-12));
            bool sameSurface = asuint(other.w) == asuint(hit.w) && dot(n, m) > 0.9;
            if (diffuseTraced) {
                hybridResolveAdd(indirect, bHybridLighting[4u * k + 1u].rgb, sameSurface);
                hybridResolveAdd(straight, bHybridLighting[4u * k + 3u].yzw, sameSurface);
            }
            if (reflectionTraced)
                hybridResolveAdd(reflected, bHybridLighting[4u * k + 2u].rgb, sameSurface);
        }
    if (diffuse) {
        bHybridLighting[4u * p + 1u] = float4(hybridResolvedLight(indirect), 0.0);
        float keep = bHybridLighting[4u * p + 3u].x;
        bHybridLighting[4u * p + 3u] = float4(keep, hybridResolvedLight(straight));
    }
    if (reflection)
        bHybridLighting[4u * p + 2u] = float4(hybridResolvedLight(reflected), 0.0);
}
