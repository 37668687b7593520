// "Resolve SSS Checkerboard Reservoir": below Full Quality the subsurface probes go from
// half the pixels, a checkerboard whose colour alternates each frame ("SSS Ray",
// traceHybridSSS.comp); each scattering first hit left out takes the reservoirs of its
// four neighbours on the same surface (the same sub-mesh, normals within 25 degrees),
// which all traced this frame: each neighbour's kept probe is taken as the same offset
// from this hit and probed here, its light through a shadow ray traced now, as the
// spatial pass does (hybridSSSMerge). The merged reservoir counts as one candidate
// reservoir (its weight sum over its count, M 1), as a traced pixel's four probes do, so
// the temporal pass ("SSS Temporal") weighs both halves alike against the history. A
// hit with no such neighbour (a thin part, a sub-mesh one pixel wide) traces its own
// probes. Over the subsurface queue, dispatched indirectly from its record.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/spatialhash/spatialhash.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
USE_LOADSTORE_BUFFER(float4, bHybridSubsurface, 7);
USE_LOADSTORE_BUFFER(float4, bHybridSSSReservoirs, 9);
#define HYBRID_SSS_RESERVOIRS_WRITE
#include "data/shader/scene/raytracing/hybrid/hybridSubsurface.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"
#define HYBRID_SUBSURFACE_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"

COMPUTE(64, 1, 1)
{
    uint p;
    if (!hybridQueuedSubsurface(GROUP_ID, GROUP_INDEX, p) || p >= uint(uTraceSize.x * uTraceSize.y))
        return;
    int2 pixel = int2(int(p % uint(uTraceSize.x)), int(p / uint(uTraceSize.x)));
    HybridSSSHit h;
    if (!hybridCheckerSkipped(uint2(pixel)) || !hybridSSSHitAt(p, h))
        return;  // traced this frame, or nothing scatters here (the probes' pass kept it empty)
    HybridSSSReservoir r[3];
    for (uint c = 0u; c < 3u; ++c)
        r[c] = hybridSSSEmpty();
    float3 target = float3(0.0, 0.0, 0.0);
    const int2 kSides[4] = {int2(1, 0), int2(-1, 0), int2(0, 1), int2(0, -1)};
    bool found = false;
    for (int k = 0; k < 4; ++k) {
        int2 q = pixel + kSides[k];
        if (any(q < int2(0, 0)) || any(q >= uTraceSize.xy))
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
        if (other[0].count + other[1].count + other[2].count <= 0.0)
            continue;
        found = true;
        hybridSSSMerge(h, r, target, other, 65535.0, p, 0x7C0u + 4u * uint(k));
    }
    if (!found) {
        float3 gathered;
        hybridSSSGather(h, p, r, gathered);
    } else {
        for (uint c = 0u; c < 3u; ++c) {
            if (r[c].count > 0.0) {
                r[c].weightSum /= r[c].count;
                r[c].count = 1.0;
            }
            r[c].weight = target[c] > 0.0 ? r[c].weightSum / target[c] : 0.0;
        }
    }
    for (uint c = 0u; c < 3u; ++c)
        hybridSSSStore(p, c, r[c]);
}
