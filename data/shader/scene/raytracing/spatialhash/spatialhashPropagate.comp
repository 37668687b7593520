// Adds every pixel's submitted radiance sample into its cell of the radiance cache,
// claiming a free slot for a cell the table does not hold yet (spatialhash.h).
#include "data/shader/scene/raytracing/spatialhash/spatialhash.h"

USE_LOADSTORE_BUFFER(uint, bHashChecksum, 0);
USE_LOADSTORE_BUFFER(uint, bHashCache, 1);
USE_STRUCTUREDBUFFER(float4, bHashSubmission);

int uSampleCount;
int uHashCapacity;
float uSceneRadius;

COMPUTE(64, 1, 1)
{
    uint i = DISPATCH_THREAD_ID.x;
    if (i >= uint(uSampleCount))
        return;
    float4 s = bHashSubmission[i];
    if (isnan(s.x) || any(isinf(s.xyz)))
        return;
    float3 radiance = spatialHashUnpackRGB9E5(asuint(s.w));
    if (any(isnan(radiance)))
        return;
    radiance = clamp(radiance, 0.0, SPATIALHASH_MAX_RADIANCE);
    uint2 key = spatialHashKey(spatialHashCell(s.xyz, uSceneRadius), uint(uHashCapacity));
    for (uint p = 0u; p < SPATIALHASH_PROBES; ++p) {
        uint slot = (key.x + p) % uint(uHashCapacity);
        uint previous;
        InterlockedCompareExchange(bHashChecksum[4u * slot], 0u, key.y, previous);
        if (previous != 0u && previous != key.y)
            continue;
        uint count;
        InterlockedAdd(bHashCache[16u * slot + 3u], 1u, count);
        if (count >= SPATIALHASH_MAX_SAMPLES) {
            InterlockedAdd(bHashCache[16u * slot + 3u], 0xFFFFFFFFu, count);
            return;
        }
        uint3 fixed = uint3(radiance * 256.0 + 0.5);
        uint ignored;
        InterlockedAdd(bHashCache[16u * slot + 0u], fixed.x, ignored);
        InterlockedAdd(bHashCache[16u * slot + 1u], fixed.y, ignored);
        InterlockedAdd(bHashCache[16u * slot + 2u], fixed.z, ignored);
        return;
    }
}
