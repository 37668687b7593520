// Direct light at the first hits by reservoir resampling of the lights (hybridFrame.h
// for the records), in stages chosen by define:
//   RESTIR_CANDIDATES  "LightSample": up to eight lights drawn uniformly, one kept by
//                      resampled importance (its target: the unshadowed light it sends
//                      to the camera through the surface's lobes, hybridReservoir.h),
//                      its shadow ray queued when it can light the hit
//                      (hybridRayQueue.h)
//   TEMPORAL_RESAMPLE  "Temporal" (temporalResampling.comp): the kept candidate
//                      merged with the previous frame's reservoir of the same surface,
//                      whose count is capped at uHistoryLimit times the candidate's;
//                      over the surface queue (hybridRayQueue.h), dispatched
//                      indirectly. The surface is looked for where the G-buffer
//                      prepass's motion takes the pixel back (it follows moving objects;
//                      matched by sub-mesh and normal: a moving surface's point is
//                      elsewhere now), else where the previous camera saw the hit's
//                      point (matched by position and normal)
// The third, "Spatial" (uSpatialSamples neighbours' reservoirs of this frame merged in,
// then the chosen light's shadow ray: the direct light through the surface's diffuse
// and GGX lobes written), is spatialResampling.comp, a pass of the visibility rays'
// program (traceHybridShadow.comp), which holds the scene walk.
// The candidate's own shadow ray (traceHybridShadow.comp) runs between the first two,
// so occluded lights carry no weight into the history.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/spatialhash/spatialhash.h"
#ifdef TEMPORAL_RESAMPLE
#define HYBRID_FILTER_MOTION
#define HYBRID_RESERVOIR_MOTION
#include "data/shader/scene/raytracing/hybrid/hybridFilter.h"
#endif

USE_LOADSTORE_BUFFER(float4, bHybridReservoirs, 2);
USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
#ifdef TEMPORAL_RESAMPLE
// The last frame's reservoirs, two records a pixel ("Copy Direct Reservoir").
USE_LOADSTORE_BUFFER(float4, bHybridDirectHistory, 26);
#endif
int uHistoryLimit;     // 0: no temporal reuse

#include "data/shader/scene/raytracing/hybrid/hybridReservoir.h"
#ifdef RESTIR_CANDIDATES
#define HYBRID_SHADOW_QUEUE
#endif
#define HYBRID_SURFACE_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"

// Both stages run over the surface queue, dispatched indirectly: the miss pass gave the
// pixels that see the sky an empty reservoir and no direct light.
COMPUTE(8, 8, 1)
{
    uint2 pixel;
    if (!hybridSurfacePixel(GROUP_ID, GROUP_INDEX, pixel))
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float4 hit = bPathHits[2u * p];
    if (asuint(hit.w) == HYBRID_NO_HIT || uLightCountTotal <= 0) {
        hybridStore(4u * p + HYBRID_DIRECT_CURRENT, hybridEmpty());
        return;
    }
    float3 n, g;
    tracePathHitFrame(p, n, g);
    float3 position = hit.xyz;
    // Reuse reaches surfaces within a small part of the hit's distance scale.
    float scale = 0.02 * max(length(bPathAttribs[2u * p + 1u].xyz), 1.0) +
                  0.05 * max(max(abs(position.x), abs(position.y)), max(abs(position.z), 1.0));
#ifdef RESTIR_CANDIDATES
    HybridReservoir r = hybridEmpty();
    uint candidates = uint(min(uLightCountTotal, 8));
    for (uint k = 0u; k < candidates; ++k) {
        uint light = candidates == uint(uLightCountTotal)
                         ? k
                         : min(uint(tracePathRandom(p, 0x100u + k) * float(uLightCountTotal)), uint(uLightCountTotal - 1));
        float target = hybridTarget(light, p, position, n);
        float w = target * float(uLightCountTotal) / float(candidates);
        r.weightSum += w;
        if (w > 0.0 && tracePathRandom(p, 0x180u + k) * r.weightSum < w) {
            r.light = light;
            r.target = target;
        }
    }
    r.count = 1.0;
    r.weight = r.target > 0.0 ? r.weightSum / r.target : 0.0;
    bHybridLighting[4u * p + 2u] = float4(asfloat(r.light), r.weightSum, r.count, r.target);
    bHybridLighting[4u * p + 3u] = float4(r.weight, bHybridLighting[4u * p + 3u].yzw);
    // Only a candidate that can light the hit is traced towards.
    if (r.target > 0.0)
        hybridQueueShadowRay(p);
#elif defined(TEMPORAL_RESAMPLE)
    float4 c = bHybridLighting[4u * p + 2u];
    HybridReservoir r = hybridEmpty();
    HybridReservoir candidate;
    candidate.light = asuint(c.x);
    candidate.weightSum = c.y;
    candidate.count = c.z;
    candidate.target = c.w;
    candidate.weight = bHybridLighting[4u * p + 3u].x;
    hybridMerge(r, candidate, candidate.target, tracePathRandom(p, 0x200u));
    if (uHistoryLimit > 0) {
        uint pq;
        if (hybridPreviousSurface(int2(pixel), hit, n, scale, pq)) {
            HybridReservoir h = hybridUnpack(bHybridDirectHistory[2u * pq], bHybridDirectHistory[2u * pq + 1u]);
            h.count = min(h.count, float(uHistoryLimit) * max(candidate.count, 1.0));
            if (h.light < uint(uLightCountTotal))
                hybridMerge(r, h, hybridTarget(h.light, p, position, n), tracePathRandom(p, 0x201u));
        }
    }
    hybridFinish(r);
    hybridStore(4u * p + HYBRID_DIRECT_CURRENT, r);
#endif
}
