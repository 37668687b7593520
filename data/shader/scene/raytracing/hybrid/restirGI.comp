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
// The spatial reuse of these reservoirs ("GI Spatial") is traceHybridShadow.comp's
// second pass. The temporal reservoirs stay as they are for the next frame (spatial
// reuse is not fed back, so neighbours' samples do not pile up in one another's
// history).
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/hybrid/hybridGIReservoir.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
USE_LOADSTORE_BUFFER(float4, bHybridGIReservoirs, 6);
USE_BUFFER(float4, bHybridGISample);
USE_BUFFER(float4, bHybridGIPrevReservoirs);
USE_BUFFER(float4, bHybridPrevHits);
int uHistoryLimit;  // 0: no temporal reuse

bool hybridGISimilar(float3 position, float3 normal, float4 otherHit, float3 otherNormal, float scale)
{
    return asuint(otherHit.w) != HYBRID_NO_HIT && dot(normal, otherNormal) > 0.9 &&
           length(otherHit.xyz - position) < scale;
}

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
