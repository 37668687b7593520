// The resampled bounce light of each 2 x 2 block, at half resolution
// (hybridLowResGI.h): "Downsample Reservoir" over every pixel of the block, or, with
// HYBRID_TRACED_ONLY ("Downscale Checkerboard Reservoir", reservoirResolveCheckerboard.comp),
// over the pixels that traced a path this frame alone (hybridCheckerboard.h), so that
// no pixel's light is the resolve's copy of a neighbour's. Writes per texel
//   slot 5, layer 0  the representative's pixel index, its geometry (0xFFFFFFFF where
//                    its camera ray left the scene) and the pixels the mean holds
//   slot 6, layer 0  the mean illumination (rgb) and that count (a)
#include "data/shader/scene/raytracing/hybrid/hybridLowResGI.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"

USE_LOADSTORE_TEXTURE2DARRAY(uint, uDownsample0, 5);
USE_LOADSTORE_TEXTURE2DARRAY(float, uDownsample1, 6);
int2 uLowResSize;

COMPUTE(8, 8, 1)
{
    int2 texel = int2(DISPATCH_THREAD_ID.xy);
    if (texel.x >= uLowResSize.x || texel.y >= uLowResSize.y)
        return;
    uint p = hybridPixelIndex(hybridRepresentative(texel));
    uint geometry = asuint(bPathHits[2u * p].w);
    float3 sum = float3(0.0, 0.0, 0.0);
    uint count = 0u;
    if (geometry != HYBRID_NO_HIT) {
        float3 n = normalize(bPathHits[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
        for (int k = 0; k < 4; ++k) {
            int2 q = texel * 2 + int2(k & 1, k >> 1);
            if (q.x >= uTraceSize.x || q.y >= uTraceSize.y)
                continue;
#ifdef HYBRID_TRACED_ONLY
            if (hybridGISkipped(uint2(q)))
                continue;
#endif
            uint kq = hybridPixelIndex(q);
            if (!hybridSameSurfaceAs(kq, geometry, n))
                continue;
            sum += hybridGIIllumination(kq);
            count += 1u;
        }
    }
    uDownsample0[int3(texel, 0)] = uint4(p, geometry, count, 0u);
    uDownsample1[int3(texel, 0)] = float4(count > 0u ? sum / float(count) : sum, float(count));
}
