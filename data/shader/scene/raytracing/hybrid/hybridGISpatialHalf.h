// "GI Spatial" and "GI Spatial 2" at half resolution, below Full Quality
// (giSpatialResampling.comp with HALF_RESOLUTION), after "GI Temporal" there: each
// texel's reservoir (the temporal result, or the first iteration's for the second) is
// resampled with those of up to uSpatialSamples texels within half of uSpatialRadius (a
// radius in pixels of the full frame) whose representatives (hybridLowResGI.h) show the
// same surface (normals within 25 degrees, off its plane by little). As at full
// resolution (traceHybridShadow.comp, pass 1), a neighbour's point is reconnected to this
// texel's representative with the Jacobian of the move and a visibility ray, and the
// candidates are weighted pairwise against the texel's own reservoir, which takes a
// second visibility ray from each neighbour's representative to the own sample: without
// the rays light would come through walls from the far side. The result goes, laid out
// as hybridHalfReservoir.h with its illumination, to the output pair that the next
// iteration or "Write Reservoir" reads. The temporal result stays as it was: "Copy GI
// Reservoir" keeps it for the next frame, so spatial reuse is not fed back.
// With HYBRID_RESAMPLE_SPECULAR (specularSpatialResampling.comp with HALF_RESOLUTION) the
// reflections' ("Specular Spatial", "Specular Spatial 2" under "ReSTIR Specular"): the
// targets are the GGX lobes' of the representatives, the neighbours glossy ones of a
// like roughness whose lobes lie near this one's (as at full resolution), a texel whose lobe is too narrow to share
// samples (hybridLobeShares) keeps its own, and the frame's samples of a block are its
// pixels on the checkerboard.
#ifndef HYBRID_GI_SPATIAL_HALF_H
#define HYBRID_GI_SPATIAL_HALF_H

#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"
#define HYBRID_HALF_OUTPUT
#include "data/shader/scene/raytracing/hybrid/hybridHalfReservoir.h"

#ifndef HYBRID_RESAMPLE_SPECULAR
#define HYBRID_RESAMPLE_SPECULAR 0
#endif

USE_TYPEDTEXTURE2DARRAY_NOSAMPLER(uint, tResampled0);
USE_TEXTURE2DARRAY_NOSAMPLER(tResampled1);
int2 uLowResSize;
int uSpatialSamples;
float uSpatialRadius;

#ifdef SPATIAL_RESAMPLE_2
#define HYBRID_SPATIAL_ITERATION 1
#else
#define HYBRID_SPATIAL_ITERATION 0
#endif

HybridHalfTexel hybridHalfLoadResampled(int2 texel) { return HYBRID_HALF_LOAD(tResampled0, tResampled1, texel); }

// A texel this iteration leaves as it found it; after the first, with its count negated
// so that the second neither resamples it nor takes it as a neighbour (the write reads
// its light and representative alone).
void hybridHalfKeep(int2 texel, HybridHalfTexel t)
{
    if (HYBRID_SPATIAL_ITERATION == 0)
        t.r.count = -abs(t.r.count);
    hybridHalfStore(texel, t.pixel, t.geometry, t.r, t.light);
}

COMPUTE(8, 8, 1)
{
    int2 texel = int2(DISPATCH_THREAD_ID.xy);
    if (texel.x >= uLowResSize.x || texel.y >= uLowResSize.y)
        return;
    HybridHalfTexel t = hybridHalfLoadResampled(texel);
    uint p = t.pixel;
    const uint pixels = uint(uTraceSize.x * uTraceSize.y);
    if (t.geometry == HYBRID_NO_HIT || p >= pixels || !(t.r.count > 0.0) || isinf(t.r.count)) {
        hybridHalfKeep(texel, t);
        return;
    }
    // The samples a texel takes in a frame: its block's pixels that traced one. Its own
    // history is counted in such frames. A neighbour weighs as one sample, as at full
    // resolution (traceHybridShadow.comp: weighed by its whole count it adds a noise no
    // later frame averages away; weighed as its block's frame, the sphere on a sunlit
    // plane at quality 1 took 7 % more noise from its neighbours instead of 5 % less).
    const bool specular = HYBRID_RESAMPLE_SPECULAR != 0;
    float fresh = 0.0;
    for (int k = 0; k < 4; ++k) {
        int2 q = texel * 2 + int2(k & 1, k >> 1);
        if (q.x < uTraceSize.x && q.y < uTraceSize.y &&
            !(specular ? hybridCheckerSkipped(uint2(q)) : hybridGISkipped(uint2(q))))
            fresh += 1.0;
    }
    fresh = max(fresh, 1.0);
    // The longer the texel's own history, the fewer neighbours it asks, none from four
    // frames on; the second iteration goes where the first resampled.
    const float kLongHistory = 4.0;
    const bool second = HYBRID_SPATIAL_ITERATION != 0;
    float frames = t.r.count / fresh;
    if (!second && frames >= kLongHistory) {
        hybridHalfKeep(texel, t);
        return;
    }
    const int kMost = 8;
    int count = min(uSpatialSamples, kMost);
    if (!second)
        count = min(count, int(ceil(float(count) * (kLongHistory + 1.0 - frames) / kLongHistory)));
    float scale;
    HybridResampledLobe lobe = hybridHalfLobe(p, specular, scale);
    if (specular && (!hybridGlossy(lobe.f0) || dot(lobe.n, lobe.v) <= 0.0 || !hybridLobeShares(lobe))) {
        hybridHalfKeep(texel, t);
        return;
    }
    const float3 position = lobe.position, n = lobe.n, g = lobe.g;
    // The neighbours: texels whose representatives lie on this one's surface (chosen by
    // the geometry alone, never by their samples, so the weights below stay a partition).
    int2 neighbour[kMost];
    uint neighbourPixel[kMost];
    float3 neighbourPosition[kMost], neighbourNormal[kMost], neighbourGeometric[kMost];
    float neighbourCount[kMost], neighbourTarget[kMost];
    int found = 0;
    float total = t.r.count;
    const float radius = 0.5 * uSpatialRadius;
    const uint stream = (specular ? 0x580u : 0x540u) + 0x20u * uint(HYBRID_SPATIAL_ITERATION);
    for (int k = 0; k < count; ++k) {
        float angle = 6.28318531 * tracePathRandom(p, stream + 2u * uint(k));
        float reach = radius * sqrt(tracePathRandom(p, stream + 1u + 2u * uint(k)));
        int2 q = texel + int2(round(float2(cos(angle), sin(angle)) * reach));
        if (any(q < int2(0, 0)) || any(q >= uLowResSize) || all(q == texel))
            continue;
        HybridHalfTexel o = hybridHalfLoadResampled(q);
        if (o.geometry == HYBRID_NO_HIT || o.pixel >= pixels || !(o.r.count > 0.0))
            continue;
        float4 other = bPathHits[2u * o.pixel];
        float3 on, og;
        tracePathHitFrame(o.pixel, on, og);
        if (dot(n, on) < 0.9 || abs(dot(n, other.xyz - position)) > 0.1 * scale)
            continue;
        HybridResampledLobe otherLobe = hybridLobeAt(o.pixel, specular, other.xyz, on, og);
        if (specular && (!hybridGlossy(otherLobe.f0) || abs(otherLobe.roughness - lobe.roughness) > 0.1 ||
                         !hybridLobesOverlap(lobe, otherLobe)))
            continue;
        neighbour[found] = q;
        neighbourPixel[found] = o.pixel;
        neighbourPosition[found] = other.xyz;
        neighbourNormal[found] = on;
        neighbourGeometric[found] = og;
        neighbourCount[found] = min(o.r.count, 1.0);
        neighbourTarget[found] = hybridHalfUsable(o.r) ? hybridLobeTarget(otherLobe, o.r.sample, o.r.radiance) : 0.0;
        total += neighbourCount[found];
        ++found;
    }
    if (found == 0) {
        hybridHalfKeep(texel, t);
        return;
    }
    HybridGIReservoir own = t.r;
    own.radiance = tracePathSanitize(own.radiance);
    float ownTarget = hybridHalfUsable(own) ? hybridLobeTarget(lobe, own.sample, own.radiance) : 0.0;
    float ownPart = own.count / float(found);
    HybridGIReservoir r = hybridGIEmpty();
    float ownShare = 0.0;
    HybridGIReservoir candidate = hybridGIEmpty();
    float candidateTarget = 0.0, candidateJacobian = 0.0;
    // Two visibility rays a neighbour, the scene walk called from one place: from this
    // representative to the neighbour's sample (even steps), from the neighbour's
    // representative to this texel's own sample (odd).
    for (int step = 0; step < 2 * found; ++step) {
        int i = step >> 1;
        bool looking = (step & 1) == 0;
        float3 origin = position, direction = n;
        float distance = 0.0;
        bool traced = false;
        float ownAtNeighbour = 0.0;
        if (looking) {
            candidate = hybridHalfLoadResampled(neighbour[i]).r;
            candidate.radiance = tracePathSanitize(candidate.radiance);
            candidateTarget = 0.0;
            candidateJacobian = 0.0;
            if (hybridHalfUsable(candidate)) {
                candidateJacobian = hybridGIJacobian(candidate.sample, candidate.normal, neighbourPosition[i], position);
                candidateTarget = hybridLobeTarget(lobe, candidate.sample, candidate.radiance);
            }
            if (candidateTarget * candidateJacobian > 0.0) {
                hybridGIRay(candidate.sample, position, g, origin, direction, distance);
                traced = dot(g, direction) > 0.0;
            }
        } else if (ownTarget > 0.0) {
            float j = hybridGIJacobian(own.sample, own.normal, position, neighbourPosition[i]);
            HybridResampledLobe otherLobe = hybridLobeAt(neighbourPixel[i], specular, neighbourPosition[i],
                                                         neighbourNormal[i], neighbourGeometric[i]);
            ownAtNeighbour = hybridLobeTarget(otherLobe, own.sample, own.radiance) * j;
            if (ownAtNeighbour > 0.0) {
                hybridGIRay(own.sample, neighbourPosition[i], neighbourGeometric[i], origin, direction, distance);
                traced = dot(neighbourGeometric[i], direction) > 0.0;
            }
        }
        float3 passed = float3(0.0, 0.0, 0.0);
        if (traced)
            passed = hybridTransmittance(origin, direction, distance, true);
        bool visible = max(passed.r, max(passed.g, passed.b)) > 0.0;
        float share = (neighbourCount[i] + ownPart) / total;
        if (looking) {
            float here = visible ? candidateTarget * candidateJacobian : 0.0;
            float m = hybridPairNeighbourWeight(share, here, neighbourCount[i] * neighbourTarget[i], ownPart);
            hybridGIStream(r, candidate, candidateTarget, m * here * candidate.weight,
                           tracePathRandom(p, stream + 0x10u + uint(i)));
        } else if (ownTarget > 0.0) {
            float there = visible ? neighbourCount[i] * ownAtNeighbour : 0.0;
            ownShare += hybridPairOwnWeight(share, there, ownPart, ownTarget);
        }
    }
    if (ownTarget > 0.0)
        hybridGIStream(r, own, ownTarget, ownShare * ownTarget * own.weight, tracePathRandom(p, stream + 0x1Fu));
    // The weights add up to one for any sample: W is the weight sum over the kept
    // sample's target, with no count to divide by.
    r.count = total;
    r.weight = r.target > 0.0 ? r.weightSum / r.target : 0.0;
    hybridHalfStore(texel, p, t.geometry, r, float4(hybridHalfIllumination(p, lobe, r), 1.0));
}

#endif
