// The subsurface light's temporal reservoir resampling ("SSS Temporal", after "SSS Ray"):
// each first hit that scatters light beneath its surface merges this frame's reservoir
// of its probes (traceHybridSSS.comp) with the previous frame's of the same surface
// (found as the other reservoirs': along the G-buffer prepass's motion, else through the
// previous camera), whose count is capped at uHistoryLimit; a reservoir per colour
// channel (hybridSubsurface.h). The history's probe is weighed by its target at this
// hit (probed again from here, its light through a shadow ray traced now), so a light
// that moved or a blocker that came carries no stale weight. The kept probes' light,
// weighted by W, replaces the diffuse direct light the surface kept apart
// (bHybridSubsurface[p]) in bHybridLighting[4p], as the probes' mean did (which it is
// without a history). With uSubsurfaceLays the pixel's light is left to "Write
// Reservoir" (reservoirWrite.comp), which lays it in a radiance layer from these
// reservoirs; only what the view keeps out of sight (the specular lighting view's
// diffuse part) is still replaced here. Over the subsurface queue, dispatched
// indirectly from its record.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/spatialhash/spatialhash.h"
#define HYBRID_FILTER_MOTION
#define HYBRID_RESERVOIR_MOTION
#include "data/shader/scene/raytracing/hybrid/hybridFilter.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
USE_LOADSTORE_BUFFER(float4, bHybridSubsurface, 7);
USE_LOADSTORE_BUFFER(float4, bHybridSSSReservoirs, 9);
USE_BUFFER(float4, bHybridSSSPrevReservoirs);  // the last frame's ("Copy SSS Reservoir")
int uHistoryLimit;  // 0: no temporal reuse
int uSubsurfaceWrites;  // 1: the pass lights the pixels (no spatial pass follows)
int uSubsurfaceLays;  // 1: the write lays that light in radiance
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
    float scale = 0.02 * max(length(bPathAttribs[2u * p + 1u].xyz), 1.0) +
                  0.05 * max(max(abs(h.position.x), abs(h.position.y)), max(abs(h.position.z), 1.0));
    int2 pixel = int2(int(p % uint(uTraceSize.x)), int(p / uint(uTraceSize.x)));
    uint pq = 0u;
    bool history = uHistoryLimit > 0 && hybridPreviousSurface(pixel, bPathHits[2u * p], h.n, scale, pq);
    HybridSSSReservoir r[3];
    float3 target = float3(0.0, 0.0, 0.0);
    for (uint c = 0u; c < 3u; ++c) {
        r[c] = hybridSSSUnpack(bHybridSSSReservoirs[3u * p + c]);
        target[c] = r[c].weight > 0.0 ? r[c].weightSum / r[c].weight : 0.0;
    }
    if (history) {
        HybridSSSReservoir last[3];
        for (uint c = 0u; c < 3u; ++c)
            last[c] = hybridSSSUnpack(bHybridSSSPrevReservoirs[3u * pq + c]);
        hybridSSSMerge(h, r, target, last, float(uHistoryLimit), p, 0x760u);
    }
    for (uint c = 0u; c < 3u; ++c) {
        r[c].weight = target[c] > 0.0 && r[c].count > 0.0 ? r[c].weightSum / (r[c].count * target[c]) : 0.0;
        hybridSSSStore(p, c, r[c]);
    }
    float4 kept = bHybridSubsurface[p];
    if (uSubsurfaceWrites != 0 && (uSubsurfaceLays == 0 || kept.w <= 0.5))
        hybridSSSReplace(p, kept, hybridSSSEstimate(r));
}
