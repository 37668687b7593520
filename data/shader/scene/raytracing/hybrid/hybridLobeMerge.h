// The reflections' temporal merge of a glossy lobe's history (giTemporalResampling.comp
// per pixel, hybridGITemporalHalf.h at half resolution): the balance heuristic over this
// frame's lobe and the one the history's samples were drawn for. Needs the last frame's
// hits (hybridFilter.h with HYBRID_RESERVOIR_MOTION).
#ifndef HYBRID_LOBE_MERGE_H
#define HYBRID_LOBE_MERGE_H

#include "data/shader/scene/raytracing/hybrid/hybridGIReservoir.h"

// The lobe pixel pq of the last frame reflected through: its hit and normals, this
// pixel's material and camera ray (the camera turns little in a frame). Only the
// resampling's weights take it, so an approximation costs noise, never bias.
HybridResampledLobe hybridPreviousLobe(HybridResampledLobe lobe, uint pq)
{
    HybridResampledLobe before = lobe;
    float4 normal = bHybridPrevHits[2u * pq + 1u];
    before.position = bHybridPrevHits[2u * pq].xyz;
    before.n = normalize(normal.xyz + float3(0.0, 0.0, 1e-12));
    before.g = asuint(normal.w) == 0u ? before.n : tracePathUnpackOct(asuint(normal.w));
    return before;
}

// How many frames of a glossy lobe's history this lobe still takes: fewer the further
// its mirror direction moved from the history's lobe, measured in the lobe's width (its
// roughness squared). A history holds one sample for up to uHistoryLimit frames; while
// the lobe moves under it (a curved surface under the frame's jitter), the sample's
// weight is carried from lobe to lobe, and the frames of a still view share an error
// that their average no longer takes away (a sphere of roughness 0.2 kept 0.28 of
// error after 16 frames against 0.03 without reuse). A lobe that moved beyond its width
// takes none: the history's sample then lights it by its tail alone, and the balance
// weights carry that sample's weight on, scaled by how much more this lobe makes of it
// than the last one did, from frame to frame (even a history of one frame left that
// sphere 0.047 of error after 64 frames, and a count falling off with the distance
// 0.107, against 0.008 without reuse). This is the rule the spatial reuse asks its
// neighbours' lobes to keep (hybridLobesOverlap). Judged by the two lobes alone,
// never by the samples, so the merge stays unbiased; a flat surface under a still
// camera keeps its whole history.
float hybridLobeHistoryLimit(HybridResampledLobe lobe, HybridResampledLobe before, float limit)
{
    float3 now = reflect(-lobe.v, lobe.n), then = reflect(-before.v, before.n);
    float moved = acos(clamp(dot(now, then), -1.0, 1.0));
    float x = moved / max(lobe.roughness * lobe.roughness, 1e-4);
    if (x > 1.0)
        return 0.0;
    return clamp(limit / (1.0 + x * x), min(limit, 1.0), limit);
}

// A glossy lobe moves with a frame's jitter by about its width (on a curved surface
// more), so the history's samples were drawn for a lobe of its own. Counted by their
// counts, as the bounce light's are, they darken the lobe they miss; dropping a history
// by how its sample lights this lobe is a choice by the sample, which read a sphere of
// roughness 0.2 23 % too bright. The balance heuristic over the two lobes (this frame's
// samples as their count: one a pixel, a half-resolution block's traced pixels; the
// history as its capped count; each lobe's target taken at both samples) weighs each
// sample by how likely either lobe made it, and its weights add up to one for any
// sample, so the merge is unbiased whatever lobe the history had.
void hybridGIMergeLobes(inout HybridGIReservoir r, HybridGIReservoir own, float ownTarget, HybridGIReservoir h,
                        float target, HybridResampledLobe before, float uOwn, float uHistory)
{
    float ownCount = own.count > 0.0 ? own.count : 0.0;  // none where this frame traced none
    float ownBefore = hybridLobeTarget(before, own.sample, own.radiance);
    float historyBefore = hybridLobeTarget(before, h.sample, h.radiance);
    float ownDenominator = ownCount * ownTarget + h.count * ownBefore;
    float historyDenominator = ownCount * target + h.count * historyBefore;
    if (ownCount > 0.0 && ownDenominator > 0.0 && own.weight > 0.0)
        hybridGIStream(r, own, ownTarget, ownCount * ownTarget / ownDenominator * ownTarget * own.weight, uOwn);
    if (h.count > 0.0 && historyDenominator > 0.0 && h.weight > 0.0 && !isinf(h.weight))
        hybridGIStream(r, h, target, h.count * historyBefore / historyDenominator * target * h.weight, uHistory);
    r.count = ownCount + h.count;
}

#endif
