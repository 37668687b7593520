#ifndef HYBRID_SUBSURFACE_H
#define HYBRID_SUBSURFACE_H

// The subsurface light's probes and reservoirs. A probe (a sample) is a distance r and a
// direction across the first hit's tangent plane and a light: a probe ray straight down
// onto the surface from that point finds where the light enters (traceHybridSSS.comp),
// lit by the light through a shadow ray; its value is that light times the profile over
// the density r was drawn with, per channel. The surfaces the diffuse bounces and the
// reflection rays meet take their light by probes too (traceHybridIndirect.comp).
// The reservoirs, one per colour channel: "SSS Ray" keeps, per channel, one of its
// probes by resampled importance; "SSS Temporal" (sssTemporalResampling.comp) merges
// each with the previous frame's reservoir of the same surface and lights the pixel. A
// channel's target is the probe's value in that channel, taken over the numbers that
// draw the probe (so a sample of the last frame is the same offset from this frame's
// hit, probed again here: a point-to-point reuse would weigh it by the profile's
// 1 / r across a jittered pixel, fireflies near the hit). With the channel's own value as
// its target the kept probe's value over its target is 1: the estimate is the
// reservoir's weight sum over its count, which averages over the history (one
// reservoir of luminance would hand each frame the kept probe's colour, as noisy as the
// probes: the profiles' channels differ by far).
// Records per pixel and channel c (bHybridSSSReservoirs, a float4; 48 bytes a
// pixel, within one binding's reach as the other per-pixel records):
//   [3p + c]  the probe's r and its direction's angle (x, two halves), the light's index
//             and the count M (y, 16 bits each; the count is whole), the contribution
//             weight W (z), the weight sum (w)
#include "data/shader/trace/tracePath.h"

struct HybridSSSSample {
    float r;
    float angle;
    uint light;
};

struct HybridSSSReservoir {
    HybridSSSSample s;
    float weightSum;
    float count;
    float weight;
};

HybridSSSReservoir hybridSSSEmpty()
{
    HybridSSSReservoir r;
    r.s.r = 0.0;
    r.s.angle = 0.0;
    r.s.light = 0u;
    r.weightSum = 0.0;
    r.count = 0.0;
    r.weight = 0.0;
    return r;
}

// A reservoir as its record.
float4 hybridSSSPack(HybridSSSReservoir r)
{
    uint probe = f32tof16(r.s.r) | (f32tof16(r.s.angle) << 16);
    uint counted = (r.s.light & 0xFFFFu) | (uint(clamp(r.count, 0.0, 65535.0)) << 16);
    return float4(asfloat(probe), asfloat(counted), r.weight, r.weightSum);
}

#ifdef HYBRID_SSS_RESERVOIRS_WRITE
void hybridSSSStore(uint p, uint channel, HybridSSSReservoir r)
{
    bHybridSSSReservoirs[3u * p + channel] = hybridSSSPack(r);
}
#endif

// A record of bHybridSSSReservoirs (or of the last frame's, or of the spatial pass's
// result).
HybridSSSReservoir hybridSSSUnpack(float4 a)
{
    HybridSSSReservoir r;
    r.s.r = f16tof32(asuint(a.x) & 0xFFFFu);
    r.s.angle = f16tof32(asuint(a.x) >> 16);
    r.s.light = asuint(a.y) & 0xFFFFu;
    r.count = float(asuint(a.y) >> 16);
    r.weight = a.z;
    r.weightSum = a.w;
    return r;
}

// The light the kept probes bring (their values times W): per channel the weight sum
// over the count, the channel's own value being its target.
float3 hybridSSSEstimate(HybridSSSReservoir r[3])
{
    float3 estimate = float3(0.0, 0.0, 0.0);
    for (uint c = 0u; c < 3u; ++c)
        estimate[c] = r[c].count > 0.0 ? r[c].weightSum / r[c].count : 0.0;
    return estimate;
}

#ifdef HYBRID_SSS_RESERVOIRS_WRITE

// Replaces the diffuse direct light the hit kept apart (`kept`, bHybridSubsurface[p])
// with `light` times its diffuse colour.
void hybridSSSReplace(uint p, float4 kept, float3 light)
{
    TracePathSurface surface = tracePathLoadSurface(p);
    float3 scattered = tracePathSanitize(surface.diffuse * light);
    float4 lighting = bHybridLighting[4u * p];
    if (kept.w > 0.5) {
        lighting.rgb = max(lighting.rgb - kept.rgb, float3(0.0, 0.0, 0.0)) + scattered;
    } else {
        float3 hidden = spatialHashUnpackRGB9E5(asuint(lighting.w));
        lighting.w = asfloat(spatialHashPackRGB9E5(max(hidden - kept.rgb, float3(0.0, 0.0, 0.0)) + scattered));
    }
    bHybridLighting[4u * p] = lighting;
}
#endif

// The first hit a probe starts from: its point, frame and sub-mesh, the scatter radius
// per channel and the largest.
struct HybridSSSHit {
    float3 position, n, g, x, y;
    uint geometry;
    float3 radius;
    float largest;
};

// A scattering surface at `position` (shading and geometric normals n, g) of sub-mesh
// `geometry`, its scatter radius words `radius` (bPathSurface[2p + 1].zw): false where
// it scatters nothing.
bool hybridSSSHitOf(float3 position, float3 n, float3 g, uint geometry, uint2 radius, out HybridSSSHit h)
{
    h.position = position;
    h.geometry = geometry;
    float2 rg = tracePathHalves(radius.x), bd = tracePathHalves(radius.y);
    h.radius = max(float3(rg, bd.x), float3(1e-7, 1e-7, 1e-7));
    h.largest = bd.y;
    h.n = n;
    h.g = g;
    float3 t = abs(h.n.x) > 0.5 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
    h.x = normalize(cross(t, h.n));
    h.y = cross(h.n, h.x);
    return h.geometry != HYBRID_NO_HIT && h.largest > 0.0 && all(isfinite(h.radius));
}

// The first hit of pixel p: false where it scatters nothing.
bool hybridSSSHitAt(uint p, out HybridSSSHit h)
{
    float4 hit = bPathHits[2u * p];
    float3 n, g;
    tracePathHitFrame(p, n, g);
    return hybridSSSHitOf(hit.xyz, n, g, asuint(hit.w), bPathSurface[2u * p + 1u].zw, h);
}

// The light `i` gives the surface at `position` facing `normal` (times the light count:
// one is drawn of them), its shadow ray traced.
float3 hybridSSSLight(int i, float3 position, float3 normal, float3 geometric)
{
    int lights = uLightCountTotal;
    if (lights <= 0 || i < 0 || i >= lights)
        return float3(0.0, 0.0, 0.0);
    float3 direction;
    float distance;
    bool shadows;
    float3 light = hybridLightUnshadowed(i, position, normal, direction, distance, shadows);
    if (!(max(light.r, max(light.g, light.b)) > 0.0) || dot(geometric, direction) <= 0.0)
        return float3(0.0, 0.0, 0.0);
    return light * float(lights) * hybridTransmittance(hybridOffset(position, geometric), direction, distance, shadows);
}

// A probe's value: the light where it enters times the profile over the three channels'
// mixed density (the 2 pi r of both cancel).
float3 hybridSSSProbe(HybridSSSHit h, HybridSSSSample s)
{
    float3 profile = exp(-s.r / h.radius) / h.radius;
    float mixed = (profile.r + profile.g + profile.b) / 3.0;
    float3 weight = mixed > 0.0 ? profile / mixed : float3(0.0, 0.0, 0.0);
    float3 entry = h.position, entryNormal = h.n, entryGeometric = h.g;
    if (s.r > 1e-6 * h.largest) {
        // From as high above the tangent plane as the point lies off it, down twice
        // that: curved surfaces within the radius are met.
        float height = s.r + 1e-4 + 1e-5 * max(max(abs(h.position.x), abs(h.position.y)), abs(h.position.z));
        float3 start = h.position + (h.x * cos(s.angle) + h.y * sin(s.angle)) * s.r + h.n * height;
        bool found = false;
#ifdef TRACE_SCENE_GENERIC
        TraceSceneHit probe;
        if (traceScene(start, -h.n, 0.0, 2.0 * height, probe) && probe.geometry == h.geometry) {
            entry = start - h.n * probe.t;
            entryGeometric = normalize(dot(probe.normal, h.n) < 0.0 ? -probe.normal : probe.normal);
            entryNormal = entryGeometric;
            found = dot(entryGeometric, h.n) > 0.0;
        }
#endif
        // A probe that meets no surface of this sub-mesh (an edge, a thin part): the
        // light enters here.
        if (!found) {
            entry = h.position;
            entryNormal = h.n;
            entryGeometric = h.g;
        }
    }
    return weight * hybridSSSLight(int(s.light), entry, entryNormal, entryGeometric);
}

// A probe drawn with numbers `d` to `d` + 3 of pixel p: a channel's profile gives its
// distance, the direction is even around the normal, the light one of all.
HybridSSSSample hybridSSSDraw(HybridSSSHit h, uint p, uint d)
{
    int channel = min(int(tracePathRandom(p, d) * 3.0), 2);
    float depth = channel == 0 ? h.radius.r : channel == 1 ? h.radius.g : h.radius.b;
    HybridSSSSample s;
    // Beyond eight radii of the channel the profile holds a third of a thousandth.
    s.r = min(-depth * log(max(1.0 - tracePathRandom(p, d + 1u), 1e-7)), 8.0 * depth);
    s.angle = 6.28318531 * tracePathRandom(p, d + 2u);
    int lights = max(uLightCountTotal, 1);
    s.light = uint(min(int(tracePathRandom(p, d + 3u) * float(lights)), lights - 1));
    return s;
}

// The light a scattering surface a bounce meets takes in beneath it, at unit albedo as
// the bounce's own lights (the path's one sample of it, so two probes, the first hits'
// history being no help here), numbers from `dimension` on.
float3 hybridSSSBounceLight(HybridSSSHit h, uint p, uint dimension)
{
    const int kProbes = 2;
    float3 sum = float3(0.0, 0.0, 0.0);
    for (int k = 0; k < kProbes; ++k)
        sum += hybridSSSProbe(h, hybridSSSDraw(h, p, dimension + 4u * uint(k)));
    return sum / float(kProbes);
}

// The reservoir's stream step: `w` the candidate's weight; true when it is kept.
bool hybridSSSStream(inout HybridSSSReservoir r, float w, float u)
{
    if (!(w > 0.0) || isinf(w))
        return false;
    r.weightSum += w;
    return u * r.weightSum < w;
}

// The first hit's own probes, a few a frame (the filter's history or the reservoirs'
// averages them): their mean in `gathered`, and per channel one kept by resampled
// importance (its weight the channel's light over the candidates' count) as a candidate
// reservoir (M 1, W the weight sum over the kept probe's target).
void hybridSSSGather(HybridSSSHit h, uint p, out HybridSSSReservoir reservoir[3], out float3 gathered)
{
    const int kProbes = 4;
    gathered = float3(0.0, 0.0, 0.0);
    for (uint c = 0u; c < 3u; ++c)
        reservoir[c] = hybridSSSEmpty();
    float3 keptTarget = float3(0.0, 0.0, 0.0);
    for (int k = 0; k < kProbes; ++k) {
        HybridSSSSample s = hybridSSSDraw(h, p, 0x700u + 4u * uint(k));
        float3 probe = hybridSSSProbe(h, s);
        gathered += probe;
        for (uint c = 0u; c < 3u; ++c)
            if (hybridSSSStream(reservoir[c], probe[c] / float(kProbes),
                                tracePathRandom(p, 0x740u + 4u * uint(k) + c))) {
                reservoir[c].s = s;
                keptTarget[c] = probe[c];
            }
    }
    gathered /= float(kProbes);
    for (uint c = 0u; c < 3u; ++c) {
        reservoir[c].count = 1.0;
        reservoir[c].weight = keptTarget[c] > 0.0 ? reservoir[c].weightSum / keptTarget[c] : 0.0;
    }
}

// A hit's three reservoirs `r` take in another pixel's (`other`: the last frame's or a
// neighbour's, counts capped at `cap`): each channel's probe is taken as the same offset
// from this hit and probed here (once where channels keep the same one), weighed by its
// value here in that channel times its W and count; `target` follows the kept probes'
// values here. The choices draw numbers `dimension` to `dimension` + 2.
void hybridSSSMerge(HybridSSSHit h, inout HybridSSSReservoir r[3], inout float3 target, HybridSSSReservoir other[3],
                    float cap, uint p, uint dimension)
{
    HybridSSSSample probed[3];
    float3 value[3];
    uint made = 0u;
    for (uint c = 0u; c < 3u; ++c) {
        float count = min(other[c].count, cap);
        if (!(count > 0.0))
            continue;
        if (other[c].weight > 0.0 && !isinf(other[c].weight)) {
            HybridSSSSample s = other[c].s;
            float3 v = float3(0.0, 0.0, 0.0);
            bool known = false;
            for (uint m = 0u; m < made; ++m)
                if (!known && probed[m].r == s.r && probed[m].angle == s.angle && probed[m].light == s.light) {
                    v = value[m];
                    known = true;
                }
            if (!known) {
                v = hybridSSSProbe(h, s);
                probed[made] = s;
                value[made] = v;
                ++made;
            }
            if (hybridSSSStream(r[c], v[c] * other[c].weight * count, tracePathRandom(p, dimension + c))) {
                r[c].s = s;
                target[c] = v[c];
            }
        }
        // A probe that brings nothing still counts: the mean takes its zero.
        r[c].count += count;
    }
}

#endif
