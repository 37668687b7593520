// The bounce light's reservoirs at the first hits (giTemporalResampling.comp makes them,
// "GI Temporal"; giSpatialResampling.comp reuses them across neighbours, "GI Spatial"): the
// record, its target and the resampling steps both passes share.
#ifndef HYBRID_GI_RESERVOIR_H
#define HYBRID_GI_RESERVOIR_H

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

// The pairwise weights of a spatial pass (traceHybridShadow.comp says how they are
// made): a neighbour's sample, with `here` its target at this hit times the Jacobian
// (0 where it cannot be seen), `there` the neighbour's confidence times its own target;
// and this hit's own sample, with `there` the neighbour's confidence times its target
// at the neighbour (0 unseen). `share` is the pair's part of the whole, `ownPart` this
// hit's confidence in the pair.
float hybridPairNeighbourWeight(float share, float here, float there, float ownPart)
{
    return here > 0.0 ? share * there / (there + ownPart * here) : 0.0;
}

float hybridPairOwnWeight(float share, float there, float ownPart, float ownTarget)
{
    return share * ownPart * ownTarget / (there + ownPart * ownTarget);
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

// What the resampling weighs samples by at a hit: the bounce light's cosine, or the
// reflection's GGX lobe (its light in rgb; its luminance is the target).
struct HybridResampledLobe {
    bool specular;
    float3 position, n, g, v, f0;
    float roughness;
};

float3 hybridLobeLight(HybridResampledLobe lobe, float4 sample, float3 radiance)
{
    if (sample.w < 0.5)
        return float3(0.0, 0.0, 0.0);
    float3 l = sample.w > 1.5 ? sample.xyz : normalize(sample.xyz - lobe.position + float3(0.0, 0.0, 1e-12));
    float cosine = max(dot(lobe.n, l), 0.0);
    if (!lobe.specular)
        return radiance * (cosine / 3.14159265);
    if (dot(lobe.g, l) <= 0.0)
        return float3(0.0, 0.0, 0.0);
    return hybridGGX(lobe.n, lobe.v, l, lobe.f0, lobe.roughness) * cosine * radiance;
}

float hybridLobeTarget(HybridResampledLobe lobe, float4 sample, float3 radiance)
{
    return hybridLuminance(hybridLobeLight(lobe, sample, radiance));
}

// Whether another frame's or another pixel's sample can stand for this lobe's. A lobe
// narrower than a hundredth of a radian (roughness below 0.1) is a near-mirror's: a
// frame's jitter or the next pixel moves it further than its width, so every sample
// drawn for another lobe lights it hardly at all, and a merge weighted by counts
// (without the other lobes' densities, which no reservoir keeps) is then biased
// upwards by how the reused samples happen to fall (on a mirror floor under open sky:
// a quarter brighter than the path tracer). Such a lobe keeps its frame's own sample,
// which is unbiased.
bool hybridLobeShares(HybridResampledLobe lobe)
{
    return !lobe.specular || lobe.roughness * lobe.roughness >= 0.01;
}

// Whether a neighbour's glossy lobe lies close enough to this one for their samples to
// stand for each other: their mirror directions within this lobe's width (its roughness
// squared). On a curved surface the next pixel's lobe can lie beyond it (a sphere of
// roughness 0.2 seen from above turns it by three widths a pixel): each of its samples
// then lights this lobe by its tail alone, and the pair's weights, which add up to one
// for any sample, split this pixel's own estimate with one that is much noisier (that
// sphere's first frame under open sky: 0.37 of error against 0.03 without neighbours;
// within two widths, roughness 0.3 still took 0.20 against 0.07). Judged by the two
// lobes alone, never by the samples, so the weights stay a partition and the estimate
// unbiased; a rough lobe (0.6) keeps the neighbours that lower its noise.
bool hybridLobesOverlap(HybridResampledLobe lobe, HybridResampledLobe other)
{
    if (!lobe.specular)
        return true;
    float3 here = reflect(-lobe.v, lobe.n), there = reflect(-other.v, other.n);
    float moved = acos(clamp(dot(here, there), -1.0, 1.0));
    return moved <= max(lobe.roughness * lobe.roughness, 1e-4);
}

// The lobe of pixel p's first hit: its roughness and specular colour as the materials
// left them, seen from its camera ray.
HybridResampledLobe hybridLobeAt(uint p, bool specular, float3 position, float3 n, float3 g)
{
    HybridResampledLobe lobe;
    lobe.specular = specular;
    lobe.position = position;
    lobe.n = n;
    lobe.g = g;
    lobe.v = -normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    uint4 words = bPathSurface[2u * p];
    lobe.roughness = tracePathHalves(words.y).y;
    lobe.f0 = float3(tracePathHalves(words.z), tracePathHalves(words.w).x);
    return lobe;
}

#endif
