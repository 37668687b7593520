// The shadow rays of the hybrid renderer's light samples: with PRIMARY_DL, each first
// hit's candidate light (restirDirect.comp) is traced towards; an occluded candidate
// keeps its count but loses its weight, so resampling never carries it on.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float4 hit = bPathHits[2u * p];
    if (asuint(hit.w) == HYBRID_NO_HIT || uLightCountTotal <= 0)
        return;
#ifdef PRIMARY_DL
    float4 c = bHybridLighting[4u * p + 2u];
    uint light = asuint(c.x);
    if (c.w <= 0.0 || light >= uint(uLightCountTotal))
        return;
    float3 n, g;
    tracePathHitFrame(p, n, g);
    float3 direction;
    float distance;
    bool shadows;
    hybridLightUnshadowed(int(light), hit.xyz, n, direction, distance, shadows);
    if (dot(g, direction) <= 0.0 || !hybridVisible(hybridOffset(hit.xyz, g), direction, distance, shadows)) {
        bHybridLighting[4u * p + 2u] = float4(c.x, 0.0, c.z, 0.0);
        bHybridLighting[4u * p + 3u] = float4(0.0, bHybridLighting[4u * p + 3u].yzw);
    }
#endif
}
