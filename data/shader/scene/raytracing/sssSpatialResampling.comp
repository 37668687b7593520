// The subsurface light's spatial reservoir resampling ("SSS Spatial", after "SSS
// Temporal"): each first hit that scatters light beneath its surface merges its
// reservoirs (one a colour channel, hybridSubsurface.h) with those of up to
// uSpatialSamples neighbours within uSpatialRadius pixels on the same surface (the same
// sub-mesh, normals within 25 degrees; not held to this hit's plane, as the bounce
// light's neighbours are: a neighbour's probe is taken as the same offset from this hit
// and probed again here, its light through a shadow ray traced now, so it is weighed by
// what it brings here wherever it came from; held to the plane, a curved sphere kept a
// quarter of its neighbours). The result lights the pixel (replacing the diffuse direct
// light the surface kept apart, as the temporal pass does without this one); the
// reservoirs stay the temporal pass's for the next frame (spatial reuse is not fed
// back). With uSubsurfaceLays the result is kept in bHybridSSSHistory instead, from
// which "Write Reservoir" (reservoirWrite.comp) lays the pixel's light in a radiance
// layer ("Copy SSS Reservoir" then makes it the temporal pass's reservoirs again, the
// next frame's history); only what the view keeps out of sight (the specular lighting
// view's diffuse part) is still replaced here. Over the subsurface queue, dispatched
// indirectly from its record.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/spatialhash/spatialhash.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
USE_LOADSTORE_BUFFER(float4, bHybridSubsurface, 7);
USE_LOADSTORE_BUFFER(float4, bHybridSSSReservoirs, 9);
USE_LOADSTORE_BUFFER(float4, bHybridSSSHistory, 27);
int uSpatialSamples;
float uSpatialRadius;
int uSubsurfaceLays;  // 1: the write lays the result's light in radiance
#define HYBRID_SSS_RESERVOIRS_WRITE
#include "data/shader/scene/raytracing/hybrid/hybridSubsurface.h"
#define HYBRID_SUBSURFACE_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"

COMPUTE(64, 1, 1)
{
    uint p;
    if (!hybridQueuedSubsurface(GROUP_ID, GROUP_INDEX, p) || p >= uint(uTraceSize.x * uTraceSize.y))
        return;
    HybridSSSHit h;
    if (!hybridSSSHitAt(p, h))
        return;  // no scattering: the probes' pass left the direct light
    int2 pixel = int2(int(p % uint(uTraceSize.x)), int(p / uint(uTraceSize.x)));
    // This hit's own: its weight is its target times W times M, the weight sum.
    HybridSSSReservoir r[3];
    float3 targets = float3(0.0, 0.0, 0.0);
    for (uint c = 0u; c < 3u; ++c) {
        r[c] = hybridSSSUnpack(bHybridSSSReservoirs[3u * p + c]);
        targets[c] = r[c].weight > 0.0 && r[c].count > 0.0 ? r[c].weightSum / (r[c].weight * r[c].count) : 0.0;
    }
    const int kMost = 8;
    int count = min(uSpatialSamples, kMost);
    for (int k = 0; k < count; ++k) {
        float angle = 6.28318531 * tracePathRandom(p, 0x780u + 2u * uint(k));
        float radius = uSpatialRadius * sqrt(tracePathRandom(p, 0x781u + 2u * uint(k)));
        int2 q = pixel + int2(round(float2(cos(angle), sin(angle)) * radius));
        if (any(q < int2(0, 0)) || any(q >= uTraceSize.xy) || all(q == pixel))
            continue;
        uint pq = uint(q.y) * uint(uTraceSize.x) + uint(q.x);
        if (asuint(bPathHits[2u * pq].w) != h.geometry)
            continue;
        float3 on = normalize(bPathHits[2u * pq + 1u].xyz + float3(0.0, 0.0, 1e-12));
        if (dot(h.n, on) < 0.9)
            continue;
        HybridSSSReservoir other[3];
        for (uint c = 0u; c < 3u; ++c)
            other[c] = hybridSSSUnpack(bHybridSSSReservoirs[3u * pq + c]);
        hybridSSSMerge(h, r, targets, other, 65535.0, p, 0x7A0u + 4u * uint(k));
    }
    float4 kept = bHybridSubsurface[p];
    if (uSubsurfaceLays != 0) {
        for (uint c = 0u; c < 3u; ++c) {
            r[c].weight = targets[c] > 0.0 && r[c].count > 0.0 ? r[c].weightSum / (r[c].count * targets[c]) : 0.0;
            bHybridSSSHistory[3u * p + c] = hybridSSSPack(r[c]);
        }
    }
    if (uSubsurfaceLays == 0 || kept.w <= 0.5)
        hybridSSSReplace(p, kept, hybridSSSEstimate(r));
}
