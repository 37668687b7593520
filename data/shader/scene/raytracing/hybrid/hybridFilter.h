#ifndef HYBRID_FILTER_H
#define HYBRID_FILTER_H

// What the hybrid renderer's temporal filter passes share. The filter works on
// illumination: each first hit's light with its diffuse albedo divided out
// (hybridRadiance.h), so that texture detail is not blurred and comes back exactly
// when the composite multiplies the albedo in again. Guides, of the frame's set and
// the previous one: the view depth (R32F; 1e30 where the camera ray left the scene), the
// shading normal with the view depth again in w as a half float (0 where the ray left
// the scene: one fetch gives the wavelet both guides, and its edge weights need no more
// precision) and the depth with the hit's geometry index (RG32F, the index as a float:
// exact below 2^24).

int4 uFilterSize;  // filtered width and height, gradient cells across and down
// 1, or 2 where a channel is filtered at half resolution (hybridLowResGI.h): texel q
// then shows the surface of pixel 2q, whose guides it takes.
int uFilterScale;

int2 hybridGuidePixel(int2 q) { return q * max(uFilterScale, 1); }

float hybridFilterLuminance(float3 c) { return dot(c, float3(0.299, 0.587, 0.114)); }

// The geometry guide's second channel: the first hit's sub-mesh index in the low 23
// bits (a float keeps whole numbers exact below 2^24) and, where refraction is traced,
// bit 23 where the hit lets light through. A surface that starts or stops letting
// light through under the same index (its material changed) then takes no history of
// the other kind: the glass's view behind it is not the opaque face's light. Passes
// built without HAS_REFRACTION compare the index alone.
#define HYBRID_GUIDE_GEOMETRY_BITS 0x7FFFFFu
#define HYBRID_GUIDE_REFRACTS 0x800000u
#ifdef HAS_REFRACTION
#define HYBRID_GUIDE_KEY_BITS (HYBRID_GUIDE_GEOMETRY_BITS | HYBRID_GUIDE_REFRACTS)
#else
#define HYBRID_GUIDE_KEY_BITS HYBRID_GUIDE_GEOMETRY_BITS
#endif

#ifdef HYBRID_RADIANCE_H
// What the geometry guide keeps of first hit p's surface (above): its sub-mesh
// index, and with HAS_REFRACTION whether it lets light through.
uint hybridFilterSurfaceKey(uint p)
{
    uint key = asuint(bPathHits[2u * p].w) & HYBRID_GUIDE_GEOMETRY_BITS;
#ifdef HAS_REFRACTION
    if (hybridFirstHitRefracts(p))
        key |= HYBRID_GUIDE_REFRACTS;
#endif
    return key;
}
#endif

// Whether a guide sample of the previous frame shows the surface a pixel shows: the
// same surface key (`geometry`, hybridFilterSurfaceKey), normals within 60
// degrees and depths within 10 % of the expected one. The depth is loose on purpose: a
// jittered sample at a grazing silhouette lands on a point of the same surface far
// deeper than the last one.
bool hybridFilterSameSurface(float depth, float3 normal, uint geometry, float2 otherGuide, float4 otherNormal)
{
    if (otherNormal.w <= 0.0 || otherGuide.x >= 1e29 || (uint(otherGuide.y) & HYBRID_GUIDE_KEY_BITS) != geometry)
        return false;
    return abs(depth - otherGuide.x) <= 0.1 * abs(depth) + 1e-3 && dot(normal, otherNormal.xyz) > 0.5;
}

#ifdef HYBRID_FILTER_MOTION
// The G-buffer prepass's hit target (clip-space motion since the last frame in xy) and
// its sub-mesh target (0 where it drew nothing); uGBufferMotion 1 where it drew this
// frame.
USE_TEXTURE2D_NOSAMPLER(tGBufferHit);
USE_TEXTURE2D_NOSAMPLER(tGBufferObject);
int uGBufferMotion;

// Where the point a pixel shows (at `position`) lay in the last frame, in pixels: by the
// G-buffer prepass's motion where it drew the pixel, which follows moving objects too;
// elsewhere the point taken back through the previous camera, as if it stood still.
float2 hybridFilterPreviousPixel(int2 pixel, float3 position)
{
    float2 size = float2(uTraceSize.xy);
    if (uGBufferMotion != 0 && tGBufferObject.Load(int3(pixel, 0)).x > 0.5) {
        // Clip space spans two units across the frame; rows run against its y.
        float2 motion = tGBufferHit.Load(int3(pixel, 0)).xy;
        if (!any(isnan(motion)) && !any(isinf(motion)))
            return float2(pixel) + 0.5 - float2(motion.x, -motion.y) * 0.5 * size;
    }
    return hybridPreviousPixel(position, size);
}

#ifdef HYBRID_RESERVOIR_MOTION
// The first hits of the last frame, laid out as bPathHits.
USE_BUFFER(float4, bHybridPrevHits);

// The pixel `pq` of the last frame whose hit is the surface pixel `pixel` shows (the hit
// `hit`, shading normal `normal`): where the previous camera saw the point, matched by
// position (within `scale`) and normal; but where the G-buffer prepass's motion takes
// the pixel back elsewhere (by more than a pixel: the surface moved), along that motion,
// matched by sub-mesh and normal (a moving surface's point lies elsewhere now). False
// where no such hit is.
bool hybridPreviousSurface(int2 pixel, float4 hit, float3 normal, float scale, out uint pq)
{
    pq = 0u;
    float2 seen = hybridPreviousPixel(hit.xyz, float2(uTraceSize.xy));
    float2 along = hybridFilterPreviousPixel(pixel, hit.xyz);
    bool moved = length(along - seen) > 1.0;
    int2 q = int2(floor(moved ? along : seen));
    if (any(q < int2(0, 0)) || any(q >= uTraceSize.xy))
        return false;
    pq = uint(q.y) * uint(uTraceSize.x) + uint(q.x);
    float4 prevHit = bHybridPrevHits[2u * pq];
    float3 prevNormal = normalize(bHybridPrevHits[2u * pq + 1u].xyz + float3(0.0, 0.0, 1e-12));
    if (asuint(prevHit.w) == 0xFFFFFFFFu || dot(normal, prevNormal) <= 0.9)
        return false;
    return moved ? asuint(prevHit.w) == asuint(hit.w) : length(prevHit.xyz - hit.xyz) < scale;
}
#endif
#endif

// The depth a normal guide holds in w, kept within what a half float stores.
float4 hybridFilterNormalGuide(float3 normal, float depth) { return float4(normal, clamp(depth, 1e-4, 65000.0)); }

// cos^32 by squaring: the wavelet's normal weight at every tap.
float hybridFilterNormalWeight(float3 a, float3 b)
{
    float c = saturate(dot(a, b));
    c *= c;
    c *= c;
    c *= c;
    c *= c;
    return c * c;
}

// The B3-spline's weights at offsets 0, 1 and 2 (no local array: indexing one costs
// lavapipe a trip through memory for every tap); for a kernel of radius 1, the linear
// spline's (0.5, 0.25).
float hybridFilterKernel(int x, int radius)
{
    if (radius == 1)
        return x == 0 ? 0.5 : 0.25;
    return x == 0 ? 0.375 : (x == 1 ? 0.25 : 0.0625);
}

#endif
