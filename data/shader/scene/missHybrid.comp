// The hybrid renderer's camera rays that left the scene, one thread a queued pixel
// (hybridRayQueue.h's miss queue, which the camera rays fill): each stores what its ray
// sees as the pixel's surface emission (hybridBehind.h: the sky and the backdrops).
// The camera ray left its direction in the pixel's attributes. The pixel's direct light is none and its
// direct-light reservoir of this frame's set empty: the passes of the first hits' light
// run over the surface queue and leave these pixels alone.
#include "data/shader/scene/raytracing/hybrid/hybridBehind.h"
#define HYBRID_MISS_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"

// The frame's direct-light reservoirs and lighting records (hybridFrame.h).
USE_LOADSTORE_BUFFER(float4, bHybridMissReservoirs, 2);
USE_LOADSTORE_BUFFER(float4, bHybridMissLighting, 7);

COMPUTE(8, 8, 1)
{
    uint p;
    if (!hybridQueuedMiss(GROUP_ID, GROUP_INDEX, p))
        return;
    uint width = uint(max(uTraceSize.x, 1));
    uint2 pixel = uint2(p % width, p / width);
    if (int(pixel.y) >= uTraceSize.y)
        return;
    float3 direction = normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    float3 sky = hybridSeenBehind(pixel, direction);
    tracePathStoreSurface(p, float3(0.0, 0.0, 0.0), 1.0, float3(0.0, 0.0, 0.0), 1.0, tracePathSanitize(sky));
    // This frame's direct-light reservoir (hybridReservoir.h: HYBRID_DIRECT_CURRENT).
    uint reservoir = 4u * p;
    bHybridMissReservoirs[reservoir] = float4(0.0, 0.0, 0.0, 0.0);
    bHybridMissReservoirs[reservoir + 1u] = float4(0.0, 0.0, 0.0, 0.0);
    bHybridMissLighting[4u * p] = float4(0.0, 0.0, 0.0, 0.0);
}
