// The secondary shadow rays (SECONDARY_DL): the lights at each bounce hit the
// materials shaded (traceHybridIndirectLight.h), a program of its own.
#ifdef SECONDARY_DL
#include "data/shader/trace/traceHybridIndirectLight.h"
#else
// The visibility rays of the hybrid renderer's first hits: one body for the three
// passes that trace them, a program each (HYBRID_VISIBILITY_PASS, named by the program
// that includes this body), so that each holds its own pass's code alone:
// 0, "Shadow ray" (this program): each first hit's candidate light (restirDirect.comp) is traced
//    towards, one thread a queued candidate (hybridRayQueue.h); an occluded candidate
//    keeps its count but loses its weight, so resampling never carries it on.
// 1, "GI Spatial", after "GI Temporal" (giSpatialResampling.comp after
//    giTemporalResampling.comp): each first hit resamples its
//    bounce light's reservoir with those of up to uSpatialSamples neighbours (fewer as
//    its own history grows, none from four frames on) within uSpatialRadius pixels on
//    the same surface (normals within 25 degrees, off its plane by little). A
//    neighbour's point is reconnected to this hit: its target is taken here, times the
//    Jacobian of the move (the cosine at the point towards this hit over the one towards
//    the neighbour, times the neighbour's squared distance over this hit's), and a
//    visibility ray from this hit to the point (to infinity for the sky's directions)
//    keeps out what lies behind something. The candidates are weighted pairwise (each
//    neighbour against this hit's own reservoir, see below), which takes a second
//    visibility ray from each neighbour to this hit's sample. (Dividing by the counts of
//    the reservoirs that could have made the kept sample doubled the noise of the
//    temporal reservoirs alone in a sphere-on-plane view: a neighbour whose sample this
//    hit cannot see counts as a zero; dividing by the counts of the candidates taken
//    read bright beside a dark wall.) The result replaces the pixel's indirect light in
//    bHybridLighting[4p + 1]; the temporal reservoirs stay as they were for the next
//    frame.
//    specularSpatialResampling.comp resamples the reflections' reservoirs the same way
//    ("Specular Spatial", after "Specular Temporal"): the targets are the GGX lobe's
//    light (restirGI.comp's), a neighbour's own taken with its lobe (its roughness,
//    specular colour and camera ray), neighbours only on glossy pixels of a roughness
//    within 0.1 whose lobes lie near this one's (hybridLobesOverlap), one iteration; the result replaces the reflected light in
//    bHybridLighting[4p + 2].
// 2, "Spatial" of "ReSTIR DI", after "Temporal" (spatialResampling.comp after
//    temporalResampling.comp): uSpatialSamples
//    neighbours' direct-light reservoirs of this frame merged in, then the chosen
//    light's shadow ray: the direct light through the surface's diffuse and GGX lobes
//    written to bHybridLighting[4p]. A surface whose light scatters beneath it (kind 1
//    of the surface record) is queued for "SSS Ray" (traceHybridSSS.comp) with its
//    diffuse part kept apart in bHybridSubsurface[p] (w: 1 where the view shows the
//    diffuse lobe, so that pass knows which of the two it replaces).
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/hybrid/hybridGIReservoir.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"
#include "data/shader/scene/raytracing/spatialhash/spatialhash.h"

USE_LOADSTORE_BUFFER(float4, bHybridReservoirs, 2);  // the direct light's (pass 2)
USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
USE_LOADSTORE_BUFFER(float4, bHybridGISpatial, 6);  // the first GI iteration's result (pass 1)
USE_LOADSTORE_BUFFER(float4, bHybridSubsurface, 7);  // the diffuse part of kind-1 surfaces (pass 2)
USE_BUFFER(float4, bHybridGITemporal);  // this frame's bounce-light reservoirs (pass 1)
#ifndef HYBRID_VISIBILITY_PASS
#define HYBRID_VISIBILITY_PASS 0
#endif
int uSpatialSamples;
float uSpatialRadius;
int uSpatialWrites;  // pass 1: the first keeps its result for a second
// Pass 1: the reflections' reservoirs.
#ifndef HYBRID_SPATIAL_SPECULAR
#define HYBRID_SPATIAL_SPECULAR 0
#endif
// Pass 1: the second iteration, over the first's result.
#ifdef SPATIAL_RESAMPLE_2
#define HYBRID_SPATIAL_ITERATION 1
#else
#define HYBRID_SPATIAL_ITERATION 0
#endif

// Whether pixel traced no bounce light (no reflection with `specular`) this frame. The
// second iteration's programs know the pattern of their trace mode: full resolution
// traced every pixel, the checkerboard's half (the reflections' in every mode below Full
// Quality), the quarter pixels' one of four; the first iteration's follow the frame.
bool hybridSpatialSkipped(bool specular, uint2 pixel)
{
#if HYBRID_SPATIAL_ITERATION != 0 && !defined(CHECKERBOARD)
    return false;
#elif HYBRID_SPATIAL_ITERATION != 0 && !defined(QUARTER_PIXEL)
    return hybridCheckerSkipped(pixel);
#else
    return specular ? hybridCheckerSkipped(pixel) : hybridGISkipped(pixel);
#endif
}

// The target of pass 1: the bounce light's (as the temporal pass has it) or the lobe's.
float hybridSpatialTarget(HybridResampledLobe lobe, float4 sample, float3 radiance)
{
    return lobe.specular ? hybridLobeTarget(lobe, sample, radiance)
                         : hybridGITarget(sample, radiance, lobe.position, lobe.n);
}

// The reservoir a GI iteration leaves for the next; a count below zero: not resampled.
void hybridGIKeep(uint p, HybridGIReservoir r, float count, float weight)
{
    bHybridGISpatial[3u * p] = r.sample;
    bHybridGISpatial[3u * p + 1u] = float4(r.radiance, r.weightSum);
    bHybridGISpatial[3u * p + 2u] = float4(count, weight, r.target, asfloat(r.normal));
}

#include "data/shader/scene/raytracing/hybrid/hybridReservoir.h"
#define HYBRID_SHADOW_QUEUE
#define HYBRID_SURFACE_QUEUE
#define HYBRID_SUBSURFACE_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"

HybridGIReservoir hybridGILoad(uint q)
{
    HybridGIReservoir h;
    h.sample = bHybridGITemporal[3u * q];
    float4 b = bHybridGITemporal[3u * q + 1u];
    float4 c = bHybridGITemporal[3u * q + 2u];
    h.radiance = tracePathSanitize(b.rgb);
    h.weightSum = b.w;
    h.count = c.x;
    h.weight = c.y;
    h.target = c.z;
    h.normal = asuint(c.w);
    return h;
}

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    // Every pass is dispatched indirectly: the shadow rays over their queue, the spatial
    // passes over the surface queue (the pixels that see the sky have nothing to
    // resample; the miss pass gave them no direct light).
    if (HYBRID_VISIBILITY_PASS == 0) {
        uint queued;
        if (!hybridQueuedShadowRay(GROUP_ID, GROUP_INDEX, queued))
            return;
        pixel = uint2(queued % uint(max(uTraceSize.x, 1)), queued / uint(max(uTraceSize.x, 1)));
    } else if (!hybridSurfacePixel(GROUP_ID, GROUP_INDEX, pixel)) {
        return;
    }
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float4 hit = bPathHits[2u * p];
    bool lightPass = HYBRID_VISIBILITY_PASS == 0, giPass = HYBRID_VISIBILITY_PASS == 1,
         directPass = HYBRID_VISIBILITY_PASS == 2;
    if (asuint(hit.w) == HYBRID_NO_HIT || (directPass && uLightCountTotal <= 0)) {
        if (directPass)
            bHybridLighting[4u * p] = float4(0.0, 0.0, 0.0, 0.0);
        return;
    }
    float4 c = bHybridLighting[4u * p + 2u];
    uint lightIndex = asuint(c.x);
    if (lightPass && (uLightCountTotal <= 0 || c.w <= 0.0 || lightIndex >= uint(uLightCountTotal)))
        return;
    float3 n, g;
    tracePathHitFrame(p, n, g);
    float3 position = hit.xyz;
    float scale = 0.02 * max(length(bPathAttribs[2u * p + 1u].xyz), 1.0) +
                  0.05 * max(max(abs(position.x), abs(position.y)), max(abs(position.z), 1.0));
    bool specular = giPass && HYBRID_SPATIAL_SPECULAR != 0;
    HybridResampledLobe lobe = hybridLobeAt(p, specular, position, n, g);
    // A pixel that is not glossy keeps the temporal pass's (empty) reflection.
    if (specular && (!hybridGlossy(lobe.f0) || dot(n, lobe.v) <= 0.0))
        return;
    // A pixel that traced no bounce light (or no reflection) this frame, below Full
    // Quality, is lit by the resolve from its traced neighbours: it is no neighbour to
    // resample either.
    if (giPass && hybridSpatialSkipped(specular, pixel)) {
        if (HYBRID_SPATIAL_ITERATION == 0 && uSpatialWrites != 0)
            hybridGIKeep(p, hybridGIEmpty(), 0.0, 0.0);
        return;
    }
    const int kMost = 8;
    int count = giPass && hybridLobeShares(lobe) ? min(uSpatialSamples, kMost) : 0;
    // A neighbour weighs as one sample however long its history: its reservoir carries
    // its history's weight on one sample, which this hit may see or not, so a weight of
    // its whole count would add a noise of its own that no later frame averages away
    // (the spatial result is not fed back; weighted by their counts, the sphere-on-plane
    // view's noise at frame 12 was 0.082 against 0.063 with the temporal reservoirs
    // alone, weighted as one 0.054). Any confidence that does not depend on the samples
    // keeps the weights below a partition of one.
    const float kNeighbourConfidence = 1.0;
    // The neighbours: pixels on this hit's surface within the radius (chosen by the
    // geometry alone, never by their samples, so the weights below stay a partition).
    uint neighbour[kMost];
    float3 neighbourPosition[kMost], neighbourNormal[kMost], neighbourGeometric[kMost];
    float neighbourCount[kMost];
    int found = 0;
    HybridGIReservoir own = giPass ? hybridGILoad(p) : hybridGIEmpty();
    // The longer a hit's own history, the fewer neighbours it asks (all of them while it
    // holds one sample, then fewer each frame), none from four on: its own samples then
    // outweigh the neighbours' (each weighs as one), and two visibility rays a neighbour
    // in every frame of a still view would cost more than the noise they still take off
    // (sphere-on-plane ring spread at frames 1 to 3: 0.126, 0.103, 0.095 against 0.219,
    // 0.155, 0.123 for the temporal reservoirs alone; asking neighbours until frame 8
    // kept 0.088 at frame 4 for 16 neighbour-frames instead of 9). Reuse is for the
    // first frames and for what the camera has just uncovered. (A choice by the counts,
    // never by the samples, keeps the estimate unbiased.)
    const float kLongHistory = 4.0;
    // The second iteration goes where the first resampled (its count then holds the
    // neighbours' too).
    bool second = HYBRID_SPATIAL_ITERATION != 0;
    if (giPass && (!(own.count > 0.0) || (!second && own.count >= kLongHistory))) {
        if (giPass && !second && uSpatialWrites != 0)
            hybridGIKeep(p, own, -abs(own.count), own.weight);
        return;
    }
    if (!second)
        count = min(count, int(ceil(float(count) * (kLongHistory + 1.0 - own.count) / kLongHistory)));
    float total = own.count;
    for (int k = 0; k < count; ++k) {
        float angle = 6.28318531 * tracePathRandom(p, 0x520u + 2u * uint(k));
        float radius = uSpatialRadius * sqrt(tracePathRandom(p, 0x521u + 2u * uint(k)));
        int2 q = int2(pixel) + int2(round(float2(cos(angle), sin(angle)) * radius));
        if (any(q < int2(0, 0)) || any(q >= uTraceSize.xy) || all(q == int2(pixel)) ||
            hybridSpatialSkipped(specular, uint2(q)))
            continue;
        uint pq = uint(q.y) * uint(uTraceSize.x) + uint(q.x);
        float4 other = bPathHits[2u * pq];
        if (asuint(other.w) == HYBRID_NO_HIT)
            continue;
        float3 on, og;
        tracePathHitFrame(pq, on, og);
        float m = bHybridGITemporal[3u * pq + 2u].x;
        if (dot(n, on) < 0.9 || abs(dot(n, other.xyz - position)) > 0.1 * scale || !(m > 0.0))
            continue;
        if (specular) {
            uint4 words = bPathSurface[2u * pq];
            float3 f0 = float3(tracePathHalves(words.z), tracePathHalves(words.w).x);
            if (!hybridGlossy(f0) || abs(tracePathHalves(words.y).y - lobe.roughness) > 0.1 ||
                !hybridLobesOverlap(lobe, hybridLobeAt(pq, true, other.xyz, on, og)))
                continue;
        }
        neighbour[found] = pq;
        neighbourPosition[found] = other.xyz;
        neighbourNormal[found] = on;
        neighbourGeometric[found] = og;
        neighbourCount[found] = min(m, kNeighbourConfidence);
        total += neighbourCount[found];
        ++found;
    }
    if (giPass && found == 0) {
        if (!second && uSpatialWrites != 0)
            hybridGIKeep(p, own, -own.count, own.weight);
        return;  // the temporal pass's (or the first iteration's) light stands
    }
    // Pairwise weights: this hit's own reservoir is the canonical technique and meets each
    // neighbour i in a pair of its own, with a share a_i = (M_i + M_c / k) / M of the
    // whole (M_c this hit's count, M_i the neighbour's confidence, M their sum, k the
    // neighbours: the shares add up to 1). Within the pair
    // a sample x goes to the neighbour by M_i p_i(x) / (M_i p_i(x) + (M_c / k) p_c(x)),
    // the rest to this hit, where p_c is the target here and p_i the neighbour's, taken
    // at its own hit through a visibility ray from there and carried into this hit's
    // measure by the Jacobian. The weights of all techniques add up to 1 for any x, so
    // the kept sample's W is the weight sum over its target, with no count to divide by:
    // a neighbour's sample this hit cannot see, or one that could not have come from this
    // hit, hands its pair's share to this hit's own sample instead of counting as a zero.
    float ownTarget = hybridSpatialTarget(lobe, own.sample, own.radiance);
    float ownPart = own.count / float(max(found, 1));
    HybridGIReservoir r = hybridGIEmpty();
    float ownShare = 0.0;  // the canonical technique's weight for its own sample
    HybridGIReservoir candidate = hybridGIEmpty();
    float candidateTarget = 0.0, candidateJacobian = 0.0;
    // One visibility ray a step, the scene walk called from one place (each call of it is
    // compiled on its own): the light's shadow ray (pass 0), or two a neighbour (pass 1):
    // from this hit to its sample (even steps), from it to this hit's own sample (odd).
    // The direct light's neighbours (pass 2): their reservoirs merged by their targets here.
    HybridReservoir dr = hybridEmpty();
    if (directPass) {
    
        HybridReservoir ownDirect = hybridLoad(4u * p + HYBRID_DIRECT_CURRENT);
        hybridMerge(dr, ownDirect, ownDirect.target, tracePathRandom(p, 0x300u));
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
            HybridReservoir other = hybridLoad(4u * pq + HYBRID_DIRECT_CURRENT);
            if (other.light < uint(uLightCountTotal))
                hybridMerge(dr, other, hybridTarget(other.light, p, position, n),
                            tracePathRandom(p, 0x350u + uint(k)));
        }
        hybridFinish(dr);
    }
    bool directTraced = directPass && dr.weight > 0.0 && dr.light < uint(uLightCountTotal);
    float3 lit = float3(0.0, 0.0, 0.0);
    float3 hidden = float3(0.0, 0.0, 0.0);
    float3 diffuseLit = float3(0.0, 0.0, 0.0);
    int steps = lightPass ? 1 : giPass ? 2 * found : (directTraced ? 1 : 0);
    for (int step = 0; step < steps; ++step) {
        int i = step >> 1;
        bool looking = (step & 1) == 0;
        float3 origin = position, direction = n;
        float distance = 0.0;
        bool traced = false;
        bool shadows = true;
        float ownAtNeighbour = 0.0;  // p_i of this hit's sample, in this hit's measure
        float3 unshadowed = float3(0.0, 0.0, 0.0);
        if (!giPass) {
            unshadowed = hybridLightUnshadowed(int(lightPass ? lightIndex : dr.light), position, n, direction,
                                               distance, shadows);
            origin = hybridOffset(position, g);
            traced = dot(g, direction) > 0.0;
        } else if (looking) {
            candidate = hybridGILoad(neighbour[i]);
            candidateTarget = 0.0;
            candidateJacobian = 0.0;
            if (candidate.weight > 0.0 && !isinf(candidate.weight)) {
                candidateJacobian = hybridGIJacobian(candidate.sample, candidate.normal, neighbourPosition[i], position);
                candidateTarget = hybridSpatialTarget(lobe, candidate.sample, candidate.radiance);
            }
            if (candidateTarget * candidateJacobian > 0.0) {
                hybridGIRay(candidate.sample, position, g, origin, direction, distance);
                traced = dot(g, direction) > 0.0;
                if (!traced)
                    candidateTarget = 0.0;
            }
        } else if (ownTarget > 0.0) {
            float j = hybridGIJacobian(own.sample, own.normal, position, neighbourPosition[i]);
            HybridResampledLobe neighbourLobe = hybridLobeAt(neighbour[i], specular, neighbourPosition[i], neighbourNormal[i],
                                                     neighbourGeometric[i]);
            ownAtNeighbour = hybridSpatialTarget(neighbourLobe, own.sample, own.radiance) * j;
            if (ownAtNeighbour > 0.0) {
                hybridGIRay(own.sample, neighbourPosition[i], neighbourGeometric[i], origin, direction, distance);
                traced = dot(neighbourGeometric[i], direction) > 0.0;
                if (!traced)
                    ownAtNeighbour = 0.0;
            }
        }
        // What comes through surfaces that let light through tints the direct light; the
        // light samples and the bounce light's neighbours only ask whether any does.
        float3 passed = float3(0.0, 0.0, 0.0);
        if (traced)
            passed = hybridTransmittance(origin, direction, distance, shadows);
        bool visible = max(passed.r, max(passed.g, passed.b)) > 0.0;
        if (lightPass) {
            if (!visible) {
                bHybridLighting[4u * p + 2u] = float4(c.x, 0.0, c.z, 0.0);
                bHybridLighting[4u * p + 3u] = float4(0.0, bHybridLighting[4u * p + 3u].yzw);
            }
            continue;
        }
        if (directPass) {
            if (visible) {
                // The surface's lobes (irradiance / pi times pi times the lobe), as the
                // light was drawn by (hybridTarget), one lobe apart for the lobe views.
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
                float3 arriving = unshadowed * passed * dr.weight;
                lit = arriving * shown;
                diffuseLit = arriving * diffuse;
                hidden = arriving * (diffuse + specular - shown);
            }
            continue;
        }
        float share = (neighbourCount[i] + ownPart) / total;
        if (looking) {
            // The neighbour's sample: p_i(x) in this hit's measure is its own target over
            // the Jacobian; multiplied through by the Jacobian to keep it finite.
            float here = visible ? candidateTarget * candidateJacobian : 0.0;
            float there = neighbourCount[i] * candidate.target;
            float m = hybridPairNeighbourWeight(share, here, there, ownPart);
            hybridGIStream(r, candidate, candidateTarget, m * here * candidate.weight,
                           tracePathRandom(p, 0x530u + uint(i)));
        } else if (ownTarget > 0.0) {
            float there = visible ? neighbourCount[i] * ownAtNeighbour : 0.0;
            ownShare += hybridPairOwnWeight(share, there, ownPart, ownTarget);
        }
    }
    if (lightPass)
        return;
    if (directPass) {
        if (tracePathHalves(bPathSurface[2u * p + 1u].y).y == 1.0) {
            bHybridSubsurface[p] = float4(tracePathSanitize(diffuseLit), uLightingLobe != 2 ? 1.0 : 0.0);
            hybridQueueSubsurface(p);
        }
        bHybridLighting[4u * p] =
            float4(tracePathSanitize(lit), asfloat(spatialHashPackRGB9E5(tracePathSanitize(hidden))));
        return;
    }
    if (ownTarget > 0.0 && own.weight > 0.0 && !isinf(own.weight))
        hybridGIStream(r, own, ownTarget, ownShare * ownTarget * own.weight, tracePathRandom(p, 0x53Fu));
    // The kept sample's light at this hit: its radiance times cos / pi times
    // W = weightSum / target, the target its luminance times cos / pi here.
    float3 light = float3(0.0, 0.0, 0.0);
    if (r.target > 0.0)
        light = specular ? hybridLobeLight(lobe, r.sample, r.radiance) * (r.weightSum / r.target)
                         : r.radiance * (r.weightSum / max(hybridLuminance(r.radiance), 1e-12));
    uint slot = 4u * p + (specular ? 2u : 1u);
    float4 old = bHybridLighting[slot];
    bHybridLighting[slot] = float4(tracePathSanitize(light), old.w);
    // W of the kept sample: its weight sum over its target here.
    if (!second && uSpatialWrites != 0)
        hybridGIKeep(p, r, total, r.target > 0.0 ? r.weightSum / r.target : 0.0);
}
#endif
