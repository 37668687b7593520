// Direct light at the first hits by reservoir resampling of the lights (hybridFrame.h
// for the records), in three stages chosen by define:
//   RESTIR_CANDIDATES  "LightSample": up to eight lights drawn uniformly, one kept by
//                      resampled importance (its target: the unshadowed light it gives)
//   RESTIR_TEMPORAL    the kept candidate merged with the previous frame's reservoir of
//                      the same surface (reprojected, matched by position and normal),
//                      whose count is capped at uHistoryLimit times the candidate's
//   RESTIR_SPATIAL     uSpatialSamples neighbours' reservoirs of this frame merged in,
//                      then the chosen light's shadow ray: the direct light through
//                      the surface's diffuse and GGX lobes written
// The candidate's own shadow ray (traceHybridShadow.comp) runs between the first two,
// so occluded lights carry no weight into the history.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/spatialhash/spatialhash.h"

USE_LOADSTORE_BUFFER(float4, bHybridReservoirs, 2);
USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
USE_BUFFER(float4, bHybridPrevHits);
int uFrameSet;         // this frame's set (0 or 1)
int uHistoryLimit;     // 0: no temporal reuse
int uSpatialSamples;

struct HybridReservoir {
    uint light;
    float weightSum;
    float count;
    float target;
    float weight;  // W
};

float hybridTarget(uint light, float3 position, float3 normal)
{
    float3 direction;
    float distance;
    bool shadows;
    return hybridLuminance(hybridLightUnshadowed(int(light), position, normal, direction, distance, shadows));
}

// Merges `other` (its target recomputed at this surface) into `r`; true when it won.
bool hybridMerge(inout HybridReservoir r, HybridReservoir other, float target, float u)
{
    float w = target * other.weight * other.count;
    r.weightSum += w;
    r.count += other.count;
    if (w > 0.0 && u * r.weightSum < w) {
        r.light = other.light;
        r.target = target;
        return true;
    }
    return false;
}

void hybridFinish(inout HybridReservoir r)
{
    r.weight = r.target > 0.0 && r.count > 0.0 ? r.weightSum / (r.count * r.target) : 0.0;
}

HybridReservoir hybridLoad(uint index)
{
    float4 a = bHybridReservoirs[index];
    HybridReservoir r;
    r.light = asuint(a.x);
    r.weightSum = a.y;
    r.count = a.z;
    r.target = a.w;
    r.weight = bHybridReservoirs[index + 1u].x;
    return r;
}

void hybridStore(uint index, HybridReservoir r)
{
    bHybridReservoirs[index] = float4(asfloat(r.light), r.weightSum, r.count, r.target);
    bHybridReservoirs[index + 1u] = float4(r.weight, 0.0, 0.0, 0.0);
}

HybridReservoir hybridEmpty()
{
    HybridReservoir r;
    r.light = 0u;
    r.weightSum = 0.0;
    r.count = 0.0;
    r.target = 0.0;
    r.weight = 0.0;
    return r;
}

// Whether two first hits are one surface for reuse.
bool hybridSimilar(float3 position, float3 normal, float4 otherHit, float3 otherNormal, float scale)
{
    return asuint(otherHit.w) != HYBRID_NO_HIT && dot(normal, otherNormal) > 0.9 &&
           length(otherHit.xyz - position) < scale;
}

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float4 hit = bPathHits[2u * p];
    if (asuint(hit.w) == HYBRID_NO_HIT || uLightCountTotal <= 0) {
#ifdef RESTIR_SPATIAL
        bHybridLighting[4u * p] = float4(0.0, 0.0, 0.0, 0.0);
#elif defined(RESTIR_TEMPORAL)
        hybridStore(4u * p + 2u * uint(uFrameSet), hybridEmpty());
#endif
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
        float target = hybridTarget(light, position, n);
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
#elif defined(RESTIR_TEMPORAL)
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
        float2 previous = hybridPreviousPixel(position, float2(uTraceSize.xy));
        int2 q = int2(floor(previous));
        if (all(q >= int2(0, 0)) && all(q < uTraceSize.xy)) {
            uint pq = uint(q.y) * uint(uTraceSize.x) + uint(q.x);
            float4 prevHit = bHybridPrevHits[2u * pq];
            float3 prevNormal = normalize(bHybridPrevHits[2u * pq + 1u].xyz + float3(0.0, 0.0, 1e-12));
            if (hybridSimilar(position, n, prevHit, prevNormal, scale)) {
                HybridReservoir h = hybridLoad(4u * pq + 2u * uint(1 - uFrameSet));
                h.count = min(h.count, float(uHistoryLimit) * max(candidate.count, 1.0));
                if (h.light < uint(uLightCountTotal))
                    hybridMerge(r, h, hybridTarget(h.light, position, n), tracePathRandom(p, 0x201u));
            }
        }
    }
    hybridFinish(r);
    hybridStore(4u * p + 2u * uint(uFrameSet), r);
#elif defined(RESTIR_SPATIAL)
    HybridReservoir r = hybridEmpty();
    HybridReservoir own = hybridLoad(4u * p + 2u * uint(uFrameSet));
    hybridMerge(r, own, own.target, tracePathRandom(p, 0x300u));
    for (int k = 0; k < uSpatialSamples; ++k) {
        float angle = 6.28318531 * tracePathRandom(p, 0x310u + uint(k));
        float radius = 2.0 + 14.0 * tracePathRandom(p, 0x330u + uint(k));
        int2 q = int2(pixel) + int2(round(float2(cos(angle), sin(angle)) * radius));
        if (any(q < int2(0, 0)) || any(q >= uTraceSize.xy))
            continue;
        uint pq = uint(q.y) * uint(uTraceSize.x) + uint(q.x);
        float4 otherHit = bPathHits[2u * pq];
        float3 otherNormal = normalize(bPathHits[2u * pq + 1u].xyz + float3(0.0, 0.0, 1e-12));
        if (!hybridSimilar(position, n, otherHit, otherNormal, scale))
            continue;
        HybridReservoir other = hybridLoad(4u * pq + 2u * uint(uFrameSet));
        if (other.light < uint(uLightCountTotal))
            hybridMerge(r, other, hybridTarget(other.light, position, n), tracePathRandom(p, 0x350u + uint(k)));
    }
    hybridFinish(r);
    float3 lit = float3(0.0, 0.0, 0.0);
    float3 hidden = float3(0.0, 0.0, 0.0);
    if (r.weight > 0.0 && r.light < uint(uLightCountTotal)) {
        float3 direction;
        float distance;
        bool shadows;
        float3 unshadowed = hybridLightUnshadowed(int(r.light), position, n, direction, distance, shadows);
        if (dot(g, direction) > 0.0 && hybridVisible(hybridOffset(position, g), direction, distance, shadows)) {
            // The light was chosen by what it gives a white Lambertian surface; the
            // surface's own lobes weigh it now (irradiance / pi times pi times the lobe).
            TracePathSurface surface = tracePathLoadSurface(p);
            float3 v = -normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
            float3 diffuse = surface.diffuse;
            float3 specular = hybridGlossy(surface.specular)
                                  ? 3.14159265 * hybridGGX(n, v, direction, surface.specular, surface.roughness)
                                  : float3(0.0, 0.0, 0.0);
            // The diffuse and specular lighting views (tracePath.h) show one lobe; the
            // other is kept aside for the radiance cache, which wants all the light.
            float3 shown = (uLightingLobe != 2 ? diffuse : float3(0.0, 0.0, 0.0)) +
                           (uLightingLobe != 1 ? specular : float3(0.0, 0.0, 0.0));
            lit = unshadowed * shown * r.weight;
            hidden = unshadowed * (diffuse + specular - shown) * r.weight;
        }
    }
    bHybridLighting[4u * p] =
        float4(tracePathSanitize(lit), asfloat(spatialHashPackRGB9E5(tracePathSanitize(hidden))));
#endif
}
