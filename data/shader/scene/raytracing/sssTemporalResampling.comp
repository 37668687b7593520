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
// without a history). Over the subsurface queue, dispatched indirectly from its record.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/spatialhash/spatialhash.h"
#define HYBRID_FILTER_MOTION
#define HYBRID_RESERVOIR_MOTION
#include "data/shader/scene/raytracing/hybrid/hybridFilter.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
USE_LOADSTORE_BUFFER(float4, bHybridSubsurface, 7);
USE_LOADSTORE_BUFFER(float4, bHybridSSSReservoirs, 9);
USE_BUFFER(float4, bHybridSSSPrevReservoirs);
int uHistoryLimit;  // 0: no temporal reuse
int uSubsurfaceWrites;  // 1: the pass lights the pixels (no spatial pass follows)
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
    float3 estimate = float3(0.0, 0.0, 0.0);
    // The channels' history probes, each probed once here (channels often keep the same).
    HybridSSSSample probed[3];
    float3 value[3];
    uint made = 0u;
    for (uint c = 0u; c < 3u; ++c) {
        HybridSSSReservoir r = hybridSSSUnpack(bHybridSSSReservoirs[3u * p + c]);
        float target = r.weight > 0.0 ? r.weightSum / r.weight : 0.0;
        if (history) {
            HybridSSSReservoir last = hybridSSSUnpack(bHybridSSSPrevReservoirs[3u * pq + c]);
            float count = min(last.count, float(uHistoryLimit));
            if (count > 0.0) {
                HybridSSSSample s = last.s;
                float3 v = float3(0.0, 0.0, 0.0);
                bool known = false;
                for (uint k = 0u; k < made; ++k)
                    if (!known && probed[k].r == s.r && probed[k].angle == s.angle && probed[k].light == s.light) {
                        v = value[k];
                        known = true;
                    }
                bool weighs = last.weight > 0.0 && !isinf(last.weight);
                if (!known && weighs) {
                    v = hybridSSSProbe(h, s);
                    probed[made] = s;
                    value[made] = v;
                    ++made;
                }
                float w = weighs ? v[c] * last.weight * count : 0.0;
                if (hybridSSSStream(r, w, tracePathRandom(p, 0x760u + c))) {
                    r.s = s;
                    target = v[c];
                }
                r.count += count;
            }
        }
        r.weight = target > 0.0 && r.count > 0.0 ? r.weightSum / (r.count * target) : 0.0;
        hybridSSSStore(p, c, r);
        // The kept probe's value times W: its target times W, the weight sum over the
        // count.
        estimate[c] = r.count > 0.0 ? r.weightSum / r.count : 0.0;
    }
    if (uSubsurfaceWrites != 0)
        hybridSSSReplace(p, bHybridSubsurface[p], estimate);
}
