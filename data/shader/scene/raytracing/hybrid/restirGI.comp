// Diffuse bounce light at the first hits by reservoir resampling of the bounce samples
// ("GI Temporal"): each first hit's sample of this frame (traceHybridIndirect.comp: the
// first bounce's point, or the sky's direction where the ray left, and the radiance the
// path brought back from it) is merged with the previous frame's reservoir of the same
// surface (reprojected, matched by position and normal as the direct light's), whose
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
// With GI_SPATIAL the pass is "GI Spatial" instead, after the temporal one: each first
// hit resamples its reservoir with those of up to uSpatialSamples neighbours (fewer as
// its own history grows, none from eight frames on) within
// uSpatialRadius pixels on the same surface (normals within 25 degrees, off its plane by
// little). A neighbour's point is reconnected to this hit: its target is taken here,
// times the Jacobian of the move (the cosine at the point towards this hit over the one
// towards the neighbour, times the neighbour's squared distance over this hit's), and a
// visibility ray from this hit to the point (to infinity for the sky's directions) keeps
// out what lies behind something. The candidates are weighted pairwise (each neighbour
// against this hit's own reservoir, see below), which takes a second visibility ray from
// each neighbour to this hit's sample. (Dividing by the counts of the reservoirs that
// could have made the kept sample doubled the noise of the temporal reservoirs alone in
// a sphere-on-plane view: a neighbour whose sample this hit cannot see counts as a zero;
// dividing by the counts of the candidates taken read bright beside a dark wall.) The
// result replaces the pixel's indirect light again; the temporal reservoirs stay as they
// were for the next frame (spatial reuse is not fed back, so neighbours' samples do not
// pile up in one another's history).
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);

#ifdef GI_SPATIAL
USE_BUFFER(float4, bHybridGITemporal);  // this frame's temporal reservoirs
int uSpatialSamples;
float uSpatialRadius;
#else
USE_LOADSTORE_BUFFER(float4, bHybridGIReservoirs, 6);
USE_BUFFER(float4, bHybridGISample);
USE_BUFFER(float4, bHybridGIPrevReservoirs);
USE_BUFFER(float4, bHybridPrevHits);
int uHistoryLimit;  // 0: no temporal reuse
#endif

struct HybridGIReservoir {
    float4 sample;    // point (w 1) or direction (w 2)
    float3 radiance;
    float weightSum;
    float count;
    float weight;  // W
    float target;
    uint normal;   // the point's geometric normal (packed; 0 for the sky)
};

float hybridGITarget(float4 sample, float3 radiance, float3 position, float3 normal)
{
    if (sample.w < 0.5)
        return 0.0;
    float3 direction = sample.w > 1.5 ? sample.xyz : normalize(sample.xyz - position + float3(0.0, 0.0, 1e-12));
    return hybridLuminance(radiance) * max(dot(normal, direction), 0.0) / 3.14159265;
}

bool hybridGIMerge(inout HybridGIReservoir r, HybridGIReservoir other, float target, float u)
{
    float w = target * other.weight * other.count;
    if (!(w >= 0.0) || isinf(w))
        w = 0.0;
    r.weightSum += w;
    r.count += other.count;
    if (w > 0.0 && u * r.weightSum < w) {
        r.sample = other.sample;
        r.radiance = other.radiance;
        r.normal = other.normal;
        r.target = target;
        return true;
    }
    return false;
}

HybridGIReservoir hybridGIEmpty()
{
    HybridGIReservoir r;
    r.sample = float4(0.0, 0.0, 0.0, 0.0);
    r.radiance = float3(0.0, 0.0, 0.0);
    r.weightSum = 0.0;
    r.count = 0.0;
    r.weight = 0.0;
    r.target = 0.0;
    r.normal = 0u;
    return r;
}

bool hybridGISimilar(float3 position, float3 normal, float4 otherHit, float3 otherNormal, float scale)
{
    return asuint(otherHit.w) != HYBRID_NO_HIT && dot(normal, otherNormal) > 0.9 &&
           length(otherHit.xyz - position) < scale;
}

#ifdef GI_SPATIAL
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

// Streams a candidate with its resampling weight w (already with its MIS weight), its
// target here kept should it be chosen.
void hybridGIStream(inout HybridGIReservoir r, HybridGIReservoir other, float target, float w, float u)
{
    if (!(w > 0.0) || isinf(w))
        return;
    r.weightSum += w;
    if (u * r.weightSum < w) {
        r.sample = other.sample;
        r.radiance = other.radiance;
        r.normal = other.normal;
        r.target = target;
    }
}

// The ray from a hit (position, geometric normal g) to a sample: its start, direction
// and length (a point's just short of it; the sky's to infinity).
void hybridGIRay(float4 sample, float3 position, float3 g, out float3 origin, out float3 direction,
                 out float distance)
{
    origin = hybridOffset(position, g);
    if (sample.w > 1.5) {
        direction = sample.xyz;
        distance = 1e30;
    } else {
        float3 d = sample.xyz - origin;
        distance = length(d);
        direction = d / max(distance, 1e-12);
        distance *= 0.999;
    }
}

// The Jacobian of moving a point's reconnection from `from` to `to`: 0 where the point
// faces away from `to` or the move stretches it beyond tenfold either way.
float hybridGIJacobian(float4 sample, uint packedNormal, float3 from, float3 to)
{
    if (sample.w > 1.5)
        return 1.0;
    if (packedNormal == 0u)
        return 0.0;
    float3 ns = tracePathUnpackOct(packedNormal);
    float3 a = from - sample.xyz, b = to - sample.xyz;
    float da = dot(a, a), db = dot(b, b);
    if (dot(ns, a) < 0.0)
        ns = -ns;
    float ca = dot(ns, a) / sqrt(max(da, 1e-24)), cb = dot(ns, b) / sqrt(max(db, 1e-24));
    if (ca <= 1e-4 || cb <= 0.0)
        return 0.0;
    float j = (cb / ca) * (da / max(db, 1e-24));
    return j > 0.1 && j < 10.0 ? j : 0.0;
}

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float4 hit = bPathHits[2u * p];
    if (asuint(hit.w) == HYBRID_NO_HIT)
        return;
    float3 n, g;
    tracePathHitFrame(p, n, g);
    float3 position = hit.xyz;
    float scale = 0.02 * max(length(bPathAttribs[2u * p + 1u].xyz), 1.0) +
                  0.05 * max(max(abs(position.x), abs(position.y)), max(abs(position.z), 1.0));
    const int kMost = 8;
    int count = min(uSpatialSamples, kMost);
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
    HybridGIReservoir own = hybridGILoad(p);
    // The longer a hit's own history, the fewer neighbours it asks, none from eight
    // frames on: its own samples outweigh the neighbours' (each weighs as one) and the
    // noise they would still take off is small (about a fifth at eight frames in a
    // sphere-on-plane view) for two visibility rays a neighbour. Reuse is for the first
    // frames and for what the camera has just uncovered. (A choice by the counts, never
    // by the samples, keeps the estimate unbiased.)
    const float kLongHistory = 8.0;
    if (!(own.count > 0.0) || own.count >= kLongHistory)
        return;
    count = min(count, int(ceil(float(count) * (kLongHistory - own.count) / kLongHistory)));
    float total = own.count;
    for (int k = 0; k < count; ++k) {
        float angle = 6.28318531 * tracePathRandom(p, 0x520u + 2u * uint(k));
        float radius = uSpatialRadius * sqrt(tracePathRandom(p, 0x521u + 2u * uint(k)));
        int2 q = int2(pixel) + int2(round(float2(cos(angle), sin(angle)) * radius));
        if (any(q < int2(0, 0)) || any(q >= uTraceSize.xy) || all(q == int2(pixel)))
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
        neighbour[found] = pq;
        neighbourPosition[found] = other.xyz;
        neighbourNormal[found] = on;
        neighbourGeometric[found] = og;
        neighbourCount[found] = min(m, kNeighbourConfidence);
        total += neighbourCount[found];
        ++found;
    }
    if (found == 0)
        return;  // the temporal pass's light stands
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
    float ownTarget = hybridGITarget(own.sample, own.radiance, position, n);
    float ownPart = own.count / float(found);
    HybridGIReservoir r = hybridGIEmpty();
    float ownShare = 0.0;  // the canonical technique's weight for its own sample
    HybridGIReservoir candidate = hybridGIEmpty();
    float candidateTarget = 0.0, candidateJacobian = 0.0;
    // Two visibility rays a neighbour: from this hit to its sample (even steps), from it
    // to this hit's own sample (odd steps). The scene walk is called from one place
    // (each call of it is compiled on its own).
    for (int step = 0; step < 2 * found; ++step) {
        int i = step >> 1;
        bool looking = (step & 1) == 0;
        float3 origin = position, direction = n;
        float distance = 0.0;
        bool traced = false;
        float ownAtNeighbour = 0.0;  // p_i of this hit's sample, in this hit's measure
        if (looking) {
            candidate = hybridGILoad(neighbour[i]);
            candidateTarget = 0.0;
            candidateJacobian = 0.0;
            if (candidate.weight > 0.0 && !isinf(candidate.weight)) {
                candidateJacobian = hybridGIJacobian(candidate.sample, candidate.normal, neighbourPosition[i], position);
                candidateTarget = hybridGITarget(candidate.sample, candidate.radiance, position, n);
            }
            if (candidateTarget * candidateJacobian > 0.0) {
                hybridGIRay(candidate.sample, position, g, origin, direction, distance);
                traced = dot(g, direction) > 0.0;
                if (!traced)
                    candidateTarget = 0.0;
            }
        } else if (ownTarget > 0.0) {
            float j = hybridGIJacobian(own.sample, own.normal, position, neighbourPosition[i]);
            ownAtNeighbour = hybridGITarget(own.sample, own.radiance, neighbourPosition[i], neighbourNormal[i]) * j;
            if (ownAtNeighbour > 0.0) {
                hybridGIRay(own.sample, neighbourPosition[i], neighbourGeometric[i], origin, direction, distance);
                traced = dot(neighbourGeometric[i], direction) > 0.0;
                if (!traced)
                    ownAtNeighbour = 0.0;
            }
        }
        bool visible = traced && hybridVisible(origin, direction, distance, true);
        float share = (neighbourCount[i] + ownPart) / total;
        if (looking) {
            // The neighbour's sample: p_i(x) in this hit's measure is its own target over
            // the Jacobian; multiplied through by the Jacobian to keep it finite.
            float here = visible ? candidateTarget * candidateJacobian : 0.0;
            float there = neighbourCount[i] * candidate.target;
            float m = here > 0.0 ? share * there / (there + ownPart * here) : 0.0;
            hybridGIStream(r, candidate, candidateTarget, m * here * candidate.weight,
                           tracePathRandom(p, 0x530u + uint(i)));
        } else if (ownTarget > 0.0) {
            float there = visible ? neighbourCount[i] * ownAtNeighbour : 0.0;
            ownShare += share * ownPart * ownTarget / (there + ownPart * ownTarget);
        }
    }
    if (ownTarget > 0.0 && own.weight > 0.0 && !isinf(own.weight))
        hybridGIStream(r, own, ownTarget, ownShare * ownTarget * own.weight, tracePathRandom(p, 0x53Fu));
    // The kept sample's light at this hit: its radiance times cos / pi times
    // W = weightSum / target, the target its luminance times cos / pi here.
    float3 light = float3(0.0, 0.0, 0.0);
    if (r.target > 0.0)
        light = r.radiance * (r.weightSum / max(hybridLuminance(r.radiance), 1e-12));
    float4 old = bHybridLighting[4u * p + 1u];
    bHybridLighting[4u * p + 1u] = float4(tracePathSanitize(light), old.w);
}
#else
COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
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
    // This frame's sample, as a reservoir of one: W = 1 / its density.
    HybridGIReservoir own = hybridGIEmpty();
    own.sample = bHybridGISample[2u * p];
    own.radiance = tracePathSanitize(bHybridGISample[2u * p + 1u].rgb);
    own.normal = asuint(bHybridGISample[2u * p + 1u].w);
    float ownTarget = hybridGITarget(own.sample, own.radiance, position, n);
    float3 towards = own.sample.w > 1.5 ? own.sample.xyz : normalize(own.sample.xyz - position + float3(0.0, 0.0, 1e-12));
    float density = max(dot(n, towards), 0.0) / 3.14159265;
    own.count = 1.0;
    own.weight = own.sample.w > 0.5 && density > 0.0 ? 1.0 / density : 0.0;
    // A sample that brought nothing back still counts (the merge adds its count): the
    // mean takes its zero.
    hybridGIMerge(r, own, ownTarget, tracePathRandom(p, 0x500u));
    if (uHistoryLimit > 0) {
        int2 q = int2(floor(hybridPreviousPixel(position, float2(uTraceSize.xy))));
        if (all(q >= int2(0, 0)) && all(q < uTraceSize.xy)) {
            uint pq = uint(q.y) * uint(uTraceSize.x) + uint(q.x);
            float4 prevHit = bHybridPrevHits[2u * pq];
            float3 prevNormal = normalize(bHybridPrevHits[2u * pq + 1u].xyz + float3(0.0, 0.0, 1e-12));
            if (hybridGISimilar(position, n, prevHit, prevNormal, scale)) {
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
                if (h.count > 0.0 && h.weight > 0.0 && !isinf(h.weight))
                    hybridGIMerge(r, h, hybridGITarget(h.sample, h.radiance, position, n),
                                  tracePathRandom(p, 0x501u));
                else if (h.count > 0.0)
                    r.count += h.count;
            }
        }
    }
    r.weight = r.target > 0.0 && r.count > 0.0 ? r.weightSum / (r.count * r.target) : 0.0;
    bHybridGIReservoirs[3u * p] = r.sample;
    bHybridGIReservoirs[3u * p + 1u] = float4(r.radiance, r.weightSum);
    bHybridGIReservoirs[3u * p + 2u] = float4(r.count, r.weight, r.target, asfloat(r.normal));
    // The kept sample's light at this hit: its radiance times cos / pi, weighted by W.
    float3 light = r.radiance * (r.target > 0.0 ? r.target / max(hybridLuminance(r.radiance), 1e-12) : 0.0) * r.weight;
    float4 old = bHybridLighting[4u * p + 1u];
    bHybridLighting[4u * p + 1u] = float4(tracePathSanitize(light), old.w);
}
#endif
