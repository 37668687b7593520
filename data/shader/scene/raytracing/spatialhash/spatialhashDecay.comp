// Folds each cell's samples of the frame into its radiance, a running mean over at
// most SPATIALHASH_MAX_HISTORY frames, and frees cells that have gone without samples
// for more than uDecayFrames frames (spatialhash.h).
#include "data/shader/scene/raytracing/spatialhash/spatialhash.h"

USE_LOADSTORE_BUFFER(uint, bHashChecksum, 0);
USE_LOADSTORE_BUFFER(uint, bHashAge, 1);
USE_LOADSTORE_BUFFER(uint, bHashCache, 2);

int uEntryCount;
int uDecayFrames;

COMPUTE(64, 1, 1)
{
    uint e = DISPATCH_THREAD_ID.x;
    if (e >= uint(uEntryCount) || bHashChecksum[4u * e] == 0u)
        return;
    uint base = 16u * e;
    uint count = bHashCache[base + 3u];
    if (count > 0u) {
        float3 mean = float3(bHashCache[base + 0u], bHashCache[base + 1u], bHashCache[base + 2u]) /
                      (256.0 * float(count));
        float history = min(asfloat(bHashCache[base + 7u]) + 1.0, SPATIALHASH_MAX_HISTORY);
        float3 cached = float3(asfloat(bHashCache[base + 4u]), asfloat(bHashCache[base + 5u]),
                               asfloat(bHashCache[base + 6u]));
        cached = lerp(cached, mean, 1.0 / history);
        bHashCache[base + 0u] = 0u;
        bHashCache[base + 1u] = 0u;
        bHashCache[base + 2u] = 0u;
        bHashCache[base + 3u] = 0u;
        bHashCache[base + 4u] = asuint(cached.x);
        bHashCache[base + 5u] = asuint(cached.y);
        bHashCache[base + 6u] = asuint(cached.z);
        bHashCache[base + 7u] = asuint(history);
        bHashAge[4u * e] = 0u;
        return;
    }
    uint age = bHashAge[4u * e] + 1u;
    if (age <= uint(uDecayFrames)) {
        bHashAge[4u * e] = age;
        return;
    }
    for (uint k = 0u; k < 16u; ++k)
        bHashCache[base + k] = 0u;
    bHashAge[4u * e] = 0u;
    bHashChecksum[4u * e] = 0u;
}
