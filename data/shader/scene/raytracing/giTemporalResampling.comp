// Diffuse bounce light at the first hits by reservoir resampling of the bounce samples
// ("GI Temporal"): each first hit's sample of this frame (traceHybridIndirect.comp: the
// first bounce's point, or the sky's direction where the ray left, and the radiance the
// path brought back from it) is merged with the previous frame's reservoir of the same
// surface (found as the direct light's: along the G-buffer prepass's motion, else
// through the previous camera, hybridPreviousSurface), whose
// count is capped at uHistoryLimit. The target of a sample is the luminance of its
// radiance times the cosine towards it at this hit (over pi); the source density of a
// fresh sample is the cosine's (over pi). The kept sample's radiance, weighted by its
// contribution weight W and its cosine, replaces the pixel's indirect light in
// bHybridLighting[4p + 1]: one sample a frame, yet the mean of up to the history's
// count in luminance. The cache's submission and the bounce's straight part stay the
// frame's own (traceHybridIndirect.comp wrote them). Records per pixel:
//   bHybridGISample[2p]       the bounce's point (w 1), the sky's direction (w 2), or
//                             nothing (w 0: the path ended before it left)
//   bHybridGISample[2p + 1]   the radiance it brought back (rgb)
//                             and the point's geometric normal (w, packed)
//   bHybridGIReservoirs[3p]   the kept sample's point or direction (w as above)
//   [3p + 1]                  its radiance (rgb), the weight sum (w)
//   [3p + 2]                  the count M, the contribution weight W, its target, the
//                             point's normal (packed)
// specularTemporalResampling.comp resamples the reflections the same way ("Specular
// Temporal"): the samples are the reflection rays' (traceHybridIndirect.comp's
// reflected step: what the ray met and the radiance arriving from it), the target the luminance of the GGX
// lobe's light from the sample at this hit (hybridGGX times the cosine, the first hit's
// roughness and specular colour, seen from the camera ray), a fresh sample's density the
// lobe's visible-normal density it was drawn with; the kept sample's light through the
// lobe, weighted by W, replaces the reflected light in bHybridLighting[4p + 2]. A pixel
// that is not glossy keeps an empty reservoir.
// Below Full Quality the pixels off the frame's diffuse pattern (hybridCheckerboard.h)
// traced no path, and those off the checkerboard no reflection: they carry the reservoir
// of their surface from the previous frame on (no sample of this frame is merged, none
// counted), unlit here: the resolve gives them the resampled light of their traced
// neighbours, whose estimates are this frame's. So every pixel's history lives on
// through the frames it does not trace.
// The spatial reuse of these reservoirs ("GI Spatial") is giSpatialResampling.comp.
// The temporal reservoirs stay as they are for the next frame (spatial reuse is not fed
// back, so neighbours' samples do not pile up in one another's history).
// 1: the reflections' reservoirs (specularTemporalResampling.comp)
#ifndef HYBRID_RESAMPLE_SPECULAR
#define HYBRID_RESAMPLE_SPECULAR 0
#endif
#ifdef HALF_RESOLUTION
#include "data/shader/scene/raytracing/hybrid/hybridGITemporalHalf.h"
#else
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/hybrid/hybridGIReservoir.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"
#define HYBRID_FILTER_MOTION
#define HYBRID_RESERVOIR_MOTION
#include "data/shader/scene/raytracing/hybrid/hybridFilter.h"
#include "data/shader/scene/raytracing/hybrid/hybridLobeMerge.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
USE_LOADSTORE_BUFFER(float4, bHybridGIReservoirs, 6);
USE_BUFFER(float4, bHybridGISample);
USE_BUFFER(float4, bHybridGIPrevReservoirs);
int uHistoryLimit;  // 0: no temporal reuse
#define HYBRID_SURFACE_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"

// Over the surface queue, dispatched indirectly: the reservoirs of the pixels that see
// the sky are never read (every reuse asks for a surface).
COMPUTE(8, 8, 1)
{
    uint2 pixel;
    if (!hybridSurfacePixel(GROUP_ID, GROUP_INDEX, pixel))
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float4 hit = bPathHits[2u * p];
    HybridGIReservoir r = hybridGIEmpty();
    if (asuint(hit.w) == HYBRID_NO_HIT) {
        bHybridGIReservoirs[3u * p] = r.sample;
        bHybridGIReservoirs[3u * p + 1u] = float4(0.0, 0.0, 0.0, 0.0);
        bHybridGIReservoirs[3u * p + 2u] = float4(0.0, 0.0, 0.0, 0.0);
        return;
    }
    float3 n, g;
    tracePathHitFrame(p, n, g);
    float3 position = hit.xyz;
    float scale = 0.02 * max(length(bPathAttribs[2u * p + 1u].xyz), 1.0) +
                  0.05 * max(max(abs(position.x), abs(position.y)), max(abs(position.z), 1.0));
    HybridResampledLobe lobe = hybridLobeAt(p, HYBRID_RESAMPLE_SPECULAR != 0, position, n, g);
    if (lobe.specular && (!hybridGlossy(lobe.f0) || dot(n, lobe.v) <= 0.0)) {
        bHybridGIReservoirs[3u * p] = r.sample;
        bHybridGIReservoirs[3u * p + 1u] = float4(0.0, 0.0, 0.0, 0.0);
        bHybridGIReservoirs[3u * p + 2u] = float4(0.0, 0.0, 0.0, 0.0);
        return;
    }
    // This frame's sample, as a reservoir of one: W = 1 / its density.
    HybridGIReservoir own = hybridGIEmpty();
    own.sample = bHybridGISample[2u * p];
    own.radiance = tracePathSanitize(bHybridGISample[2u * p + 1u].rgb);
    own.normal = asuint(bHybridGISample[2u * p + 1u].w);
    float ownTarget = hybridLobeTarget(lobe, own.sample, own.radiance);
    float3 towards = own.sample.w > 1.5 ? own.sample.xyz : normalize(own.sample.xyz - position + float3(0.0, 0.0, 1e-12));
    float density = lobe.specular ? hybridGGXVisibleDensity(n, lobe.v, towards, lobe.roughness)
                                  : max(dot(n, towards), 0.0) / 3.14159265;
    own.count = 1.0;
    own.weight = own.sample.w > 0.5 && density > 0.0 ? 1.0 / density : 0.0;
    // The reflection rays drew their directions from 0x500 and 0x501: the choice takes
    // numbers of its own.
    uint stream = lobe.specular ? 0x510u : 0x500u;
    // A sample that brought nothing back still counts (the merge adds its count): the
    // mean takes its zero. A pixel that traced no path has no sample to count.
    bool traced = lobe.specular ? !hybridCheckerSkipped(pixel) : !hybridGISkipped(pixel);
    // A glossy lobe's history is merged by the balance heuristic (below), which needs
    // this frame's sample kept aside until the history is read.
    bool weighsLobes = lobe.specular && hybridLobeShares(lobe) && uHistoryLimit > 0;
    if (traced && !weighsLobes)
        hybridGIMerge(r, own, ownTarget, tracePathRandom(p, stream));
    bool merged = false;
    if (uHistoryLimit > 0) {
        uint pq;
        if (hybridPreviousSurface(int2(pixel), hit, n, scale, pq)) {
            HybridGIReservoir h;
            h.sample = bHybridGIPrevReservoirs[3u * pq];
            float4 b = bHybridGIPrevReservoirs[3u * pq + 1u];
            float4 c = bHybridGIPrevReservoirs[3u * pq + 2u];
            h.radiance = tracePathSanitize(b.rgb);
            h.weightSum = b.w;
            h.count = min(c.x, float(uHistoryLimit));
            h.weight = c.y;
            h.target = c.z;
            h.normal = asuint(c.w);
            float target = hybridLobeTarget(lobe, h.sample, h.radiance);
            if (weighsLobes) {
                HybridResampledLobe before = hybridPreviousLobe(lobe, pq);
                h.count = min(h.count, hybridLobeHistoryLimit(lobe, before, float(uHistoryLimit)));
                hybridGIMergeLobes(r, traced ? own : hybridGIEmpty(), ownTarget, h, target, before,
                                   tracePathRandom(p, stream), tracePathRandom(p, stream + 1u));
                merged = true;
            } else {
                // A near-mirror's history is another lobe's (hybridLobeShares): dropped.
                if (lobe.specular)
                    h.count = 0.0;
                if (h.count > 0.0 && h.weight > 0.0 && !isinf(h.weight))
                    hybridGIMerge(r, h, target, tracePathRandom(p, stream + 1u));
                else if (h.count > 0.0)
                    r.count += h.count;
            }
        }
    }
    if (weighsLobes && !merged && traced)
        hybridGIMerge(r, own, ownTarget, tracePathRandom(p, stream));
    // The balance heuristic's weights add up to one: W is the weight sum over the target.
    if (merged)
        r.weight = r.target > 0.0 ? r.weightSum / r.target : 0.0;
    else
        r.weight = r.target > 0.0 && r.count > 0.0 ? r.weightSum / (r.count * r.target) : 0.0;
    bHybridGIReservoirs[3u * p] = r.sample;
    bHybridGIReservoirs[3u * p + 1u] = float4(r.radiance, r.weightSum);
    bHybridGIReservoirs[3u * p + 2u] = float4(r.count, r.weight, r.target, asfloat(r.normal));
    if (!traced)
        return;  // the resolve lights it
    // The kept sample's light at this hit, weighted by W.
    float3 light = hybridLobeLight(lobe, r.sample, r.radiance) * r.weight;
    uint slot = 4u * p + (lobe.specular ? 2u : 1u);
    bHybridLighting[slot] = float4(tracePathSanitize(light), bHybridLighting[slot].w);
}
#endif
