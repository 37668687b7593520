// The hybrid renderer's picture of the frame: each first hit's direct light, its albedo
// times its indirect light, its reflected light and its emission; what a camera ray that left the scene sees
// elsewhere. The lighting component views keep their part of the light (uLightingSplit,
// tracePath.h: the direct views add the sky and lights the first bounce meets
// straight). The result folds into the running sum (one float4 every two of
// bHybridSums); the first frame of an accumulation replaces it. With
// HYBRID_SPATIAL_HASH_VIEW each first hit shows what the radiance cache holds for its
// cell instead (black where it holds nothing).
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#ifdef HYBRID_SPATIAL_HASH_VIEW
#include "data/shader/scene/raytracing/spatialhash/spatialhashLookup.h"
#endif

USE_BUFFER(float4, bHybridLightingRead);
USE_LOADSTORE_BUFFER(float4, bHybridSums, 2);
int uSummedFrames;
int uShowBackground;  // 0 in the lighting views: rays that leave show black

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    TracePathSurface surface = tracePathLoadSurface(p);
    float3 c;
    if (asuint(bPathHits[2u * p].w) == HYBRID_NO_HIT) {
        c = uShowBackground != 0 ? surface.emission : float3(0.0, 0.0, 0.0);
    } else {
#ifdef HYBRID_SPATIAL_HASH_VIEW
        spatialHashCached(bPathHits[2u * p].xyz, c);
#else
        float3 direct = uLightCountTotal > 0 ? bHybridLightingRead[4u * p].rgb : float3(0.0, 0.0, 0.0);
        float3 indirect = bHybridLightingRead[4u * p + 1u].rgb;
        float3 straight = bHybridLightingRead[4u * p + 3u].yzw;
        float3 reflected = bHybridLightingRead[4u * p + 2u].rgb;
        c = uLightingSplit == 1   ? direct + surface.diffuse * straight
            : uLightingSplit == 2 ? surface.diffuse * max(indirect - straight, float3(0.0, 0.0, 0.0)) + reflected
                                  : direct + surface.diffuse * indirect + reflected;
        c += surface.emission * tracePathSplitWeight(true);
#endif
    }
    if (any(isnan(c)) || any(isinf(c)))
        c = float3(0.0, 0.0, 0.0);
    float3 sum = uSummedFrames > 0 ? bHybridSums[2u * p].xyz : float3(0.0, 0.0, 0.0);
    bHybridSums[2u * p] = float4(sum + max(c, float3(0.0, 0.0, 0.0)), 0.0);
}
