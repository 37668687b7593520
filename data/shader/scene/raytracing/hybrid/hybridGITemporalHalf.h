// "GI Temporal" at half resolution, below Full Quality (giTemporalResampling.comp with
// HALF_RESOLUTION): each texel's reservoir of this frame's bounce samples (the
// downsample's, hybridHalfReservoir.h) is merged with the last frame's reservoir of its
// representative's surface: the texel holding the pixel where the previous camera (or
// the prepass's motion) saw that hit (hybridPreviousSurface), when that texel's
// representative showed the same geometry. Its count is capped at uHistoryLimit; the
// targets are taken at this representative's hit. The result, with its illumination
// (the kept sample's light at the representative, weighted by W, over the diffuse
// albedo: what the write turns into radiance), goes to the temporal result pair, which
// "Copy GI Reservoir" makes the next frame's history.
// With HYBRID_RESAMPLE_SPECULAR (specularTemporalResampling.comp) the reflections'
// ("Specular Temporal" under "ReSTIR Specular"): the targets are the representative's
// GGX lobe's, the history (drawn for the lobe of the last frame's representative) is
// merged by the balance heuristic over both lobes (hybridLobeMerge.h) where the lobe
// shares samples and dropped where it is too narrow to (hybridLobeShares), and the light
// is the kept sample's through the lobe, weighted by W (not over an albedo).
#ifndef HYBRID_GI_TEMPORAL_HALF_H
#define HYBRID_GI_TEMPORAL_HALF_H

#include "data/shader/scene/raytracing/hybrid/hybridLowResGI.h"
#define HYBRID_FILTER_MOTION
#define HYBRID_RESERVOIR_MOTION
#include "data/shader/scene/raytracing/hybrid/hybridFilter.h"
#include "data/shader/scene/raytracing/hybrid/hybridLobeMerge.h"
#define HYBRID_HALF_OUTPUT
#include "data/shader/scene/raytracing/hybrid/hybridHalfReservoir.h"

USE_TYPEDTEXTURE2DARRAY_NOSAMPLER(uint, tDownsample0);
USE_TEXTURE2DARRAY_NOSAMPLER(tDownsample1);
USE_TYPEDTEXTURE2DARRAY_NOSAMPLER(uint, tHistory0);
USE_TEXTURE2DARRAY_NOSAMPLER(tHistory1);
int2 uLowResSize;
int uHistoryLimit;  // 0: no temporal reuse

COMPUTE(8, 8, 1)
{
    int2 texel = int2(DISPATCH_THREAD_ID.xy);
    if (texel.x >= uLowResSize.x || texel.y >= uLowResSize.y)
        return;
    HybridHalfTexel fresh = HYBRID_HALF_LOAD(tDownsample0, tDownsample1, texel);
    uint p = fresh.pixel;
    HybridGIReservoir r = hybridGIEmpty();
    if (fresh.geometry == HYBRID_NO_HIT || p >= uint(uTraceSize.x * uTraceSize.y)) {
        hybridHalfStore(texel, p, HYBRID_NO_HIT, r, float4(0.0, 0.0, 0.0, 0.0));
        return;
    }
    int2 pixel = int2(int(p % uint(uTraceSize.x)), int(p / uint(uTraceSize.x)));
    float4 hit = bPathHits[2u * p];
    float scale;
    HybridResampledLobe lobe = hybridHalfLobe(p, HYBRID_RESAMPLE_SPECULAR != 0, scale);
    // This frame's samples: their weights already hold their targets here. A glossy
    // lobe's are merged with its history by the balance heuristic (below), which needs
    // them kept aside until the history is read.
    HybridGIReservoir own = fresh.r;
    float ownTarget = hybridHalfUsable(own) ? hybridLobeTarget(lobe, own.sample, own.radiance) : 0.0;
    if (!hybridHalfUsable(own))
        own.weight = 0.0;
    own.count = max(own.count, 0.0);
    const bool weighsLobes = lobe.specular && hybridLobeShares(lobe) && uHistoryLimit > 0;
    const uint stream = lobe.specular ? 0x548u : 0x538u;
    if (!weighsLobes)
        hybridGIMerge(r, own, ownTarget, tracePathRandom(p, stream));
    bool merged = false;
    uint pq;
    if (uHistoryLimit > 0 && hybridPreviousSurface(pixel, hit, lobe.n, scale, pq)) {
        int2 previous = min(int2(int(pq % uint(uTraceSize.x)), int(pq / uint(uTraceSize.x))) / 2, uLowResSize - 1);
        HybridHalfTexel h = HYBRID_HALF_LOAD(tHistory0, tHistory1, previous);
        if (h.geometry == asuint(hit.w)) {
            h.r.radiance = tracePathSanitize(h.r.radiance);
            h.r.count = min(h.r.count, float(uHistoryLimit));
            float target = hybridLobeTarget(lobe, h.r.sample, h.r.radiance);
            if (weighsLobes) {
                // The history's samples were drawn for its representative's lobe of the
                // last frame (that pixel's hit then).
                uint kept = min(h.pixel, uint(uTraceSize.x * uTraceSize.y) - 1u);
                if (!hybridHalfUsable(h.r))
                    h.r.weight = 0.0;
                HybridResampledLobe before = hybridPreviousLobe(lobe, kept);
                h.r.count = !(h.r.count > 0.0) || isinf(h.r.count)
                                ? 0.0
                                : min(h.r.count, hybridLobeHistoryLimit(lobe, before, float(uHistoryLimit)));
                hybridGIMergeLobes(r, own, ownTarget, h.r, target, before, tracePathRandom(p, stream),
                                   tracePathRandom(p, stream + 1u));
                merged = true;
            } else {
                // A near-mirror's history is another lobe's (hybridLobeShares): dropped.
                if (lobe.specular)
                    h.r.count = 0.0;
                if (hybridHalfUsable(h.r))
                    hybridGIMerge(r, h.r, target, tracePathRandom(p, stream + 1u));
                else if (h.r.count > 0.0 && !isinf(h.r.count))
                    r.count += h.r.count;
            }
        }
    }
    if (weighsLobes && !merged)
        hybridGIMerge(r, own, ownTarget, tracePathRandom(p, stream));
    // The balance heuristic's weights add up to one: W is the weight sum over the target.
    if (merged)
        r.weight = r.target > 0.0 ? r.weightSum / r.target : 0.0;
    else
        r.weight = r.target > 0.0 && r.count > 0.0 ? r.weightSum / (r.count * r.target) : 0.0;
    hybridHalfStore(texel, p, fresh.geometry, r,
                    float4(hybridHalfIllumination(p, lobe, r), r.count > 0.0 ? 1.0 : 0.0));
}

#endif
