// The hybrid renderer's picture of the frame: each first hit's direct light, its albedo
// times its indirect light, its reflected light and its emission; what a camera ray that
// left the scene sees elsewhere (hybridRadiance.h). The result folds into the running sum
// (one float4 every two of bHybridSums); the first frame of an accumulation replaces it.
// With uFiltered the temporal filter's illumination stands for the light, each layer
// times the albedo it was divided by (hybridRadiance.h: uFilterLayers): the direct
// layer's result is in tFiltered (layer 0), the bounce light's and the reflections' in
// tFilteredIndirect (their own layers). With HYBRID_SPATIAL_HASH_VIEW each first
// hit shows what the radiance cache holds for its cell instead (black where it holds
// nothing). With PrepassOutputShadowCatcher (a scene with shadow catchers) a first hit
// on a catcher shows what lies behind it (the sky, the backdrops) darkened by the
// shadows cast on it. With RAYTRACED_DIRECTLIGHT (every frame of this renderer) the
// direct light is the traced lights' channel's. With HybridRayTracedRefraction (first
// hits that let light through, their rays traced) what they show through and off
// their face is added from its own channel (hybridRefractedLight); filtered, it is in
// the direct layer.
#include "data/shader/scene/raytracing/hybrid/hybridLowResGI.h"
#ifdef HYBRID_SPATIAL_HASH_VIEW
#include "data/shader/scene/raytracing/spatialhash/spatialhashLookup.h"
#endif

USE_LOADSTORE_BUFFER(float4, bHybridSums, 2);
USE_TEXTURE2DARRAY_NOSAMPLER(tFiltered);
USE_TEXTURE2DARRAY_NOSAMPLER(tFilteredIndirect);
int uSummedFrames;
int uShowBackground;  // 0 in the lighting views: rays that leave show black
int uFiltered;
// Below Full Quality the diffuse bounce's illumination comes upsampled from half
// resolution (bilateralUpsample.comp), filtered or not.
USE_TEXTURE2D_NOSAMPLER(tLowResGI);
int uLowResGI;

float3 hybridBounceIllumination(uint2 pixel, int layer)
{
    return uLowResGI != 0 && uFilterLayers.y == layer ? tLowResGI.Load(int3(int2(pixel), 0)).rgb
                                                      : tFilteredIndirect.Load(int4(int2(pixel), layer, 0)).rgb;
}

// The first hits' direct light, as the traced lights' channel holds it (the light
// samples, their shadow rays and reservoirs): with RAYTRACED_DIRECTLIGHT the composite
// takes it from there; without, the frame's direct light comes from no traced channel
// and the composite adds none of it.
float3 hybridTracedDirect(uint p, TracePathSurface surface)
{
#ifdef RAYTRACED_DIRECTLIGHT
    return hybridPartLight(p, surface, 0);
#else
    return float3(0.0, 0.0, 0.0);
#endif
}

// The filter's layer 0 holds the direct light and the parts without a layer of their
// own; without the traced direct light it is read only for those parts.
float3 hybridFilteredDirect(uint2 pixel, TracePathSurface surface)
{
#ifndef RAYTRACED_DIRECTLIGHT
    if (uFilterLayers.y != 0 && uFilterLayers.z != 0)
        return float3(0.0, 0.0, 0.0);
#endif
    return max(tFiltered.Load(int4(int2(pixel), 0, 0)).rgb, float3(0.0, 0.0, 0.0)) *
           hybridLayerDemodulation(surface, 0);
}

#ifdef PrepassOutputShadowCatcher
#include "data/shader/scene/raytracing/hybrid/hybridBehind.h"

// The traced sub-meshes' shadow-catcher records in geometry order: x 1 for a catcher,
// y 1 where the sky's light casts shadows onto it.
USE_BUFFER(float4, bHybridShadowCatchers);
int uShadowCatcherCount;

// The light a white ground facing `n` receives from the sky with nothing in the way:
// the cosine-weighted mean over 64 fixed directions (the same every pixel and frame,
// so that the catcher's shade does not flicker).
float3 hybridSkyUnshadowed(float3 n)
{
    float3 sum = float3(0.0, 0.0, 0.0);
    for (int i = 0; i < 64; ++i)
        sum += tracePathMiss(hybridCosineDirection(n, (float(i) + 0.5) / 64.0, frac(float(i) * 0.618034)));
    return sum / 64.0;
}

// What the camera sees of catcher pixel p: what lies behind it (hybridBehind.h) times
// the share of the light it receives against what it would receive with nothing casting
// shadows, both as a white Lambertian ground measures them. The traced passes light the
// catcher through its own lobes (its specular takes a little off its diffuse, and its
// highlight turns most of a low sun away from the camera), so the lights' part
// (`direct`) is taken back to what a white ground would get from the same lights,
// and the bounce light's part is the light arriving (`arriving`, without the albedo);
// what it reflects counts for neither. Without sky shadows the sky's light counts in
// full.
float3 hybridShadowCatcherShade(uint2 pixel, uint p, float3 direct, float3 arriving, bool skyShadows)
{
    float3 position = bPathHits[2u * p].xyz;
    float3 n, g;
    tracePathHitFrame(p, n, g);
    float3 lights = float3(0.0, 0.0, 0.0), throughLobes = float3(0.0, 0.0, 0.0);
    for (int i = 0; i < uLightCountTotal; ++i) {
        float3 direction;
        float distance;
        bool shadows;
        float3 unshadowed = hybridLightUnshadowed(i, position, n, direction, distance, shadows);
        lights += unshadowed;
        throughLobes += unshadowed * hybridReflectance(p, n, direction);
    }
    float lobes = traceShadowCatcherLuminance(throughLobes);
    float lit =
        lobes > 1e-6 ? traceShadowCatcherLuminance(direct) * traceShadowCatcherLuminance(lights) / lobes : 0.0;
    float sky = traceShadowCatcherLuminance(hybridSkyUnshadowed(n));
    // By luminance (data/shader/trace/traceShadowCatcher.h).
    float full = traceShadowCatcherLuminance(lights) + sky;
    float shadowed = lit + (skyShadows ? traceShadowCatcherLuminance(arriving) : sky);
    float share = traceShadowCatcherShare(shadowed, full);
    return hybridSeenBehind(pixel, normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12))) * share;
}
#endif

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    TracePathSurface surface = tracePathLoadSurface(p);
    float3 c;
    if (!hybridIsHit(p)) {
        c = uShowBackground != 0 ? surface.emission : float3(0.0, 0.0, 0.0);
    } else {
#ifdef HYBRID_SPATIAL_HASH_VIEW
        spatialHashCached(bPathHits[2u * p].xyz, c);
#else
        if (uFiltered != 0) {
            c = hybridFilteredDirect(pixel, surface);
            for (int layer = 1; layer < 3; ++layer)
                if (uFilterLayers.y == layer || uFilterLayers.z == layer)
                    c += max(hybridBounceIllumination(pixel, layer), float3(0.0, 0.0, 0.0)) *
                         hybridLayerDemodulation(surface, layer);
        } else if (uLowResGI != 0) {
            c = hybridTracedDirect(p, surface) + hybridPartLight(p, surface, 2) +
                max(tLowResGI.Load(int3(int2(pixel), 0)).rgb, float3(0.0, 0.0, 0.0)) * hybridGIAlbedo(surface);
        } else
            c = hybridTracedDirect(p, surface) + hybridPartLight(p, surface, 1) + hybridPartLight(p, surface, 2);
#ifdef HybridRayTracedRefraction
        if (uFiltered == 0)
            c += hybridRefractedLight(p);
#endif
#ifdef PrepassOutputShadowCatcher
        uint geometry = asuint(bPathHits[2u * p].w);
        float4 catcher = geometry < uint(uShadowCatcherCount) ? bHybridShadowCatchers[geometry]
                                                               : float4(0.0, 0.0, 0.0, 0.0);
        // The lighting views show the light it receives, as any surface's.
        if (catcher.x > 0.5 && uShowBackground != 0) {
            // The lights' part and the bounce light's: filtered where the bounce light
            // has a layer of its own (its illumination is the light arriving). Unfiltered
            // below Full Quality the bounce light is the half-resolution result's, as on
            // every other surface: the per-pixel records there have no spatial reuse.
            bool layered = uFiltered != 0 && uFilterLayers.y > 0;
            float3 direct = layered ? hybridFilteredDirect(pixel, surface) : hybridTracedDirect(p, surface);
            float3 arriving = layered           ? hybridBounceIllumination(pixel, uFilterLayers.y)
                              : uLowResGI != 0 ? tLowResGI.Load(int3(int2(pixel), 0)).rgb
                                               : bHybridLightingRead[4u * p + 1u].rgb;
            arriving = max(arriving, float3(0.0, 0.0, 0.0));
            c = hybridShadowCatcherShade(pixel, p, direct, arriving, catcher.y > 0.5);
        }
#endif
        // A surface's own glow is no reflection: the lobe views leave it out.
        if (uLightingLobe == 0)
            c += surface.emission * tracePathSplitWeight(true);
#endif
    }
    if (any(isnan(c)) || any(isinf(c)))
        c = float3(0.0, 0.0, 0.0);
    float3 sum = uSummedFrames > 0 ? bHybridSums[2u * p].xyz : float3(0.0, 0.0, 0.0);
    bHybridSums[2u * p] = float4(sum + max(c, float3(0.0, 0.0, 0.0)), 0.0);
}
