#ifndef SPATIALHASH_LOOKUP_H
#define SPATIALHASH_LOOKUP_H

// Reading the radiance cache (spatialhash.h) from a pass that does not write it.
#include "data/shader/scene/raytracing/spatialhash/spatialhash.h"

USE_BUFFER(uint, bHashChecksumRead);
USE_BUFFER(uint, bHashCacheRead);
int uHashCapacity;
float uSceneRadius;

// The cell's radiance at `position`, when the table holds the cell with a history.
bool spatialHashCached(float3 position, out float3 radiance)
{
    radiance = float3(0.0, 0.0, 0.0);
    if (uHashCapacity <= 0)
        return false;
    uint2 key = spatialHashKey(spatialHashCell(position, uSceneRadius), uint(uHashCapacity));
    for (uint k = 0u; k < SPATIALHASH_PROBES; ++k) {
        uint slot = (key.x + k) % uint(uHashCapacity);
        uint checksum = bHashChecksumRead[4u * slot];
        if (checksum == 0u)
            return false;
        if (checksum != key.y)
            continue;
        if (asfloat(bHashCacheRead[16u * slot + 7u]) <= 0.0)
            return false;
        radiance = float3(asfloat(bHashCacheRead[16u * slot + 4u]), asfloat(bHashCacheRead[16u * slot + 5u]),
                          asfloat(bHashCacheRead[16u * slot + 6u]));
        return all(radiance == radiance);
    }
    return false;
}

#endif
