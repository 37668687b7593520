// The hybrid renderer's picture of the frame: each first hit's direct light, its albedo
// times its indirect light, its reflected light and its emission; what a camera ray that
// left the scene sees elsewhere (hybridRadiance.h). The result folds into the running sum
// (one float4 every two of bHybridSums); the first frame of an accumulation replaces it.
// With uFiltered the temporal filter's illumination stands for the light, each layer
// times the albedo it was divided by (hybridRadiance.h: uFilterLayers): the direct
// layer's result is in tFiltered (layer 0), the bounce light's and the reflections' in
// tFilteredIndirect (their own layers). With HYBRID_SPATIAL_HASH_VIEW each first
// hit shows what the radiance cache holds for its cell instead (black where it holds
// nothing).
#include "data/shader/scene/raytracing/hybrid/hybridRadiance.h"
#ifdef HYBRID_SPATIAL_HASH_VIEW
#include "data/shader/scene/raytracing/spatialhash/spatialhashLookup.h"
#endif

USE_LOADSTORE_BUFFER(float4, bHybridSums, 2);
USE_TEXTURE2DARRAY_NOSAMPLER(tFiltered);
USE_TEXTURE2DARRAY_NOSAMPLER(tFilteredIndirect);
int uSummedFrames;
int uShowBackground;  // 0 in the lighting views: rays that leave show black
int uFiltered;

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    TracePathSurface surface = tracePathLoadSurface(p);
    float3 c;
    if (!hybridIsHit(p)) {
        c = uShowBackground != 0 ? surface.emission : float3(0.0, 0.0, 0.0);
    } else {
#ifdef HYBRID_SPATIAL_HASH_VIEW
        spatialHashCached(bPathHits[2u * p].xyz, c);
#else
        if (uFiltered != 0) {
            c = max(tFiltered.Load(int4(int2(pixel), 0, 0)).rgb, float3(0.0, 0.0, 0.0)) *
                hybridLayerDemodulation(surface, 0);
            for (int layer = 1; layer < 3; ++layer)
                if (uFilterLayers.y == layer || uFilterLayers.z == layer)
                    c += max(tFilteredIndirect.Load(int4(int2(pixel), layer, 0)).rgb, float3(0.0, 0.0, 0.0)) *
                         hybridLayerDemodulation(surface, layer);
        } else
            c = hybridShadedLight(p, surface);
        // A surface's own glow is no reflection: the lobe views leave it out.
        if (uLightingLobe == 0)
            c += surface.emission * tracePathSplitWeight(true);
#endif
    }
    if (any(isnan(c)) || any(isinf(c)))
        c = float3(0.0, 0.0, 0.0);
    float3 sum = uSummedFrames > 0 ? bHybridSums[2u * p].xyz : float3(0.0, 0.0, 0.0);
    bHybridSums[2u * p] = float4(sum + max(c, float3(0.0, 0.0, 0.0)), 0.0);
}
