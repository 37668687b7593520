// "Write Reservoir" with SPLIT_DIFFUSE_GI: the half-resolution bounce light (the
// temporal result's, hybridGITemporalHalf.h, or in the lighting views the downsample's
// mean, reservoirDownsample.comp; both laid out as hybridHalfReservoir.h) into layer
// uGILayer of the frame's radiance, the temporal filter's input at reduced resolution. A texel whose block held no pixel of its
// representative's surface (the traced pixels of a checkerboarded frame all lay on
// another) takes the mean of the texels around it on the same surface, weighted by the
// pixels each holds. Writes (illumination, 1) where it has light, (0, 0, 0, 0) where its
// representative sees the sky or no texel around it shows its surface: there the
// upsample keeps the pixels' own light.
// With TO_RADIANCE_OUTPUT the reflections' write below Full Quality, at full size
// (uLowResSize), in place of their per-pixel resampling, into layer uRadianceLayer of
// the frame's radiance (the channel they join): a pixel takes the half-resolution
// reflection reservoir (the temporal result, hybridGITemporalHalf.h, or a spatial
// iteration's, hybridGISpatialHalf.h) of its block's texel where its representative
// shows the pixel's surface and its sample lights both lobes alike: the kept sample's
// light through the pixel's own lobe, weighted by the reservoir's W, with a 1 in a.
// The passes after it take that light in place of the pixel's own sample
// (hybridRadiance.h: hybridReflectedLight). On a checkerboarded frame a pixel off the
// checkerboard, which traced none, takes the mean of that and its traced neighbours'
// light (each neighbour's as this write lays it, else its own sample's), with a 1: the
// neighbours' alone blur the reflection across them, the reservoir's alone carries its
// bright samples at their full weight (the picture shows them as specks two pixels
// wide). The checkerboard resolve (checkerboardResolve.comp) ran before: it gave those
// pixels' records their neighbours' samples, which serve where nothing is laid. A
// pixel on the checkerboard with no such texel, or a lobe too narrow to share samples
// (hybridLobeShares), gets (0, 0, 0, 0): it keeps its own sample. Every pixel is
// written: what an earlier frame laid never counts.
// With uSubsurfaceWrite the subsurface light's write ("ReSTIR SSS", at full size): a
// first hit that scatters light beneath its surface takes its direct light with the
// light its resampled reservoirs bring (bHybridSSSResult: the spatial pass's result, or
// the temporal pass's without one; hybridSubsurface.h) in place of the diffuse part it
// kept apart (bHybridSubsurfaceRead), (light, 1) in layer uRadianceLayer; the passes
// after it take that in place of its direct light record (hybridRadiance.h:
// hybridDirectLight). Elsewhere, and where the view shows no diffuse lobe (the part is
// out of sight, replaced in the record by the resampling passes), (0, 0, 0, 0).
#include "data/shader/scene/raytracing/hybrid/hybridLowResGI.h"
#ifdef TO_RADIANCE_OUTPUT
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"
#include "data/shader/scene/raytracing/hybrid/hybridHalfReservoir.h"
#include "data/shader/scene/raytracing/hybrid/hybridSubsurface.h"

USE_TYPEDTEXTURE2DARRAY_NOSAMPLER(uint, tDownsample0);
USE_TEXTURE2DARRAY_NOSAMPLER(tDownsample1);
USE_LOADSTORE_TEXTURE2DARRAY(float, uRadianceOut, 5);
USE_BUFFER(float4, bHybridSSSResult);
USE_BUFFER(float4, bHybridSubsurfaceRead);
int2 uLowResSize;
int2 uHalfSize;
int uRadianceLayer;
int uSubsurfaceWrite;

// The direct light of first hit p with its scattered light (see above); false where it
// keeps its record's.
bool hybridSubsurfaceWriteLight(uint p, out float3 light)
{
    light = float3(0.0, 0.0, 0.0);
    HybridSSSHit h;
    float4 kept = bHybridSubsurfaceRead[p];
    if (!hybridSSSHitAt(p, h) || kept.w <= 0.5)
        return false;
    HybridSSSReservoir r[3];
    for (uint c = 0u; c < 3u; ++c)
        r[c] = hybridSSSUnpack(bHybridSSSResult[3u * p + c]);
    float3 scattered = tracePathSanitize(tracePathLoadSurface(p).diffuse * hybridSSSEstimate(r));
    light = max(bHybridLightingRead[4u * p].rgb - kept.rgb, float3(0.0, 0.0, 0.0)) + scattered;
    return true;
}

// The light of texel `texel`'s reservoir through `lobe` (pixel p's), weighted by its W;
// false where that texel's representative shows another surface than p's (geometry,
// normal n), or where its sample lights this lobe more than twice or less than half as
// much as the representative's: its W was made for the representative's lobe, and is
// then another lobe's (taken all the same, the reflections of a metal sphere of
// roughness 0.3 spread 0.49 against 0.30 with the resolve alone; leaving out only
// the samples that light it less keeps the brighter ones, 5 % above the plain
// reflections at roughness 0.6).
bool hybridSpecularWriteTexel(int2 texel, uint geometry, float3 n, HybridResampledLobe lobe, out float3 light)
{
    light = float3(0.0, 0.0, 0.0);
    HybridHalfTexel t =
        hybridHalfUnpack(tDownsample0.Load(int4(texel, 0, 0)), tDownsample0.Load(int4(texel, 1, 0)),
                         tDownsample1.Load(int4(texel, 0, 0)), tDownsample1.Load(int4(texel, 1, 0)));
    // A texel the first spatial iteration left as it was holds its count negated.
    t.r.count = abs(t.r.count);
    if (t.geometry != geometry || t.pixel >= uint(uTraceSize.x * uTraceSize.y) ||
        !hybridSameSurfaceAs(t.pixel, geometry, n) || !hybridHalfUsable(t.r))
        return false;
    t.r.radiance = tracePathSanitize(t.r.radiance);
    float3 rn, rg;
    tracePathHitFrame(t.pixel, rn, rg);
    HybridResampledLobe representative = hybridLobeAt(t.pixel, true, bPathHits[2u * t.pixel].xyz, rn, rg);
    float here = hybridLobeTarget(lobe, t.r.sample, t.r.radiance);
    float there = hybridLobeTarget(representative, t.r.sample, t.r.radiance);
    if (!(here <= 2.0 * there && here >= 0.5 * there))
        return false;
    light = hybridLobeLight(lobe, t.r.sample, t.r.radiance) * t.r.weight;
    return true;
}

// The light pixel p takes from its block's texel (see above); false where it keeps its own.
bool hybridSpecularWriteLight(int2 pixel, uint p, out float3 light)
{
    light = float3(0.0, 0.0, 0.0);
    float4 hit = bPathHits[2u * p];
    if (asuint(hit.w) == HYBRID_NO_HIT)
        return false;
    float3 n, g;
    tracePathHitFrame(p, n, g);
    HybridResampledLobe lobe = hybridLobeAt(p, true, hit.xyz, n, g);
    if (!hybridGlossy(lobe.f0) || dot(n, lobe.v) <= 0.0 || !hybridLobeShares(lobe))
        return false;
    // Its block's texel alone: the resolve then adds its traced neighbours' light to it,
    // so that a bright sample of one reservoir is neither spread over the texels around
    // it nor left at its full weight.
    return hybridSpecularWriteTexel(min(pixel / 2, uHalfSize - 1), asuint(hit.w),
                                    normalize(bPathHits[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12)), lobe, light);
}

// The reflected light traced pixel q gives its neighbours off the checkerboard: what
// the write lays for it, else its own sample's.
float3 hybridSpecularGiven(int2 q, uint k)
{
    float3 light;
    if (hybridSpecularWriteLight(q, k, light))
        return tracePathSanitize(light);
    return bHybridLightingRead[4u * k + 2u].rgb;
}

// The light of pixel p off the checkerboard (see above); false where it sees the sky.
bool hybridSpecularSkippedLight(int2 pixel, uint p, out float3 light)
{
    light = float3(0.0, 0.0, 0.0);
    float4 hit = bPathHits[2u * p];
    if (asuint(hit.w) == HYBRID_NO_HIT)
        return false;
    float3 own;
    bool laid = hybridSpecularWriteLight(pixel, p, own);
    float3 n = normalize(bPathHits[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    HybridResolved around = hybridResolvedNone();
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            int2 q = pixel + int2(x, y);
            if ((x == 0 && y == 0) || any(q < int2(0, 0)) || any(q >= uTraceSize.xy) ||
                hybridCheckerSkipped(uint2(q)))
                continue;
            uint k = hybridPixelIndex(q);
            float4 other = bPathHits[2u * k];
            if (asuint(other.w) == HYBRID_NO_HIT)
                continue;
            float3 m = normalize(bPathHits[2u * k + 1u].xyz + float3(0.0, 0.0, 1e-12));
            hybridResolveAdd(around, hybridSpecularGiven(q, k), asuint(other.w) == asuint(hit.w) && dot(n, m) > 0.9);
        }
    light = hybridResolvedLight(around);
    if (laid)
        light = around.anyCount > 0.0 ? 0.5 * (light + tracePathSanitize(own)) : own;
    return true;
}

COMPUTE(8, 8, 1)
{
    int2 pixel = int2(DISPATCH_THREAD_ID.xy);
    if (pixel.x >= uLowResSize.x || pixel.y >= uLowResSize.y)
        return;
    float3 light;
    uint p = hybridPixelIndex(pixel);
    // Not a conditional expression: it would run both calls, the second one's light kept.
    bool laid;
    if (uSubsurfaceWrite != 0)
        laid = hybridSubsurfaceWriteLight(p, light);
    else if (hybridCheckerSkipped(uint2(pixel)))
        laid = hybridSpecularSkippedLight(pixel, p, light);
    else
        laid = hybridSpecularWriteLight(pixel, p, light);
    uRadianceOut[int3(pixel, uRadianceLayer)] =
        laid ? float4(tracePathSanitize(light), 1.0) : float4(0.0, 0.0, 0.0, 0.0);
}
#else

USE_TYPEDTEXTURE2DARRAY_NOSAMPLER(uint, tDownsample0);
USE_TEXTURE2DARRAY_NOSAMPLER(tDownsample1);
USE_LOADSTORE_TEXTURE2DARRAY(float, uRadianceOut, 5);
int2 uLowResSize;
int uGILayer;

COMPUTE(8, 8, 1)
{
    int2 texel = int2(DISPATCH_THREAD_ID.xy);
    if (texel.x >= uLowResSize.x || texel.y >= uLowResSize.y)
        return;
    uint4 rep = tDownsample0.Load(int4(texel, 0, 0));
    float4 light = tDownsample1.Load(int4(texel, 0, 0));
    float4 result = float4(0.0, 0.0, 0.0, 0.0);
    if (rep.y != HYBRID_NO_HIT) {
        if (light.a > 0.0) {
            result = float4(light.rgb, 1.0);
        } else {
            float3 n = normalize(bPathHits[2u * rep.x + 1u].xyz + float3(0.0, 0.0, 1e-12));
            float3 sum = float3(0.0, 0.0, 0.0);
            float count = 0.0;
            for (int y = -1; y <= 1; ++y)
                for (int x = -1; x <= 1; ++x) {
                    int2 q = texel + int2(x, y);
                    if ((x == 0 && y == 0) || q.x < 0 || q.y < 0 || q.x >= uLowResSize.x || q.y >= uLowResSize.y)
                        continue;
                    uint4 other = tDownsample0.Load(int4(q, 0, 0));
                    float4 l = tDownsample1.Load(int4(q, 0, 0));
                    if (l.a > 0.0 && hybridSameSurfaceAs(other.x, rep.y, n)) {
                        sum += l.rgb * l.a;
                        count += l.a;
                    }
                }
            if (count > 0.0)
                result = float4(sum / count, 1.0);
        }
    }
    if (any(isnan(result)) || any(isinf(result)))
        result = float4(0.0, 0.0, 0.0, 0.0);
    uRadianceOut[int3(texel, uGILayer)] = result;
}
#endif
