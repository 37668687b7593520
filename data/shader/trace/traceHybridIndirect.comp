// The hybrid renderer's indirect light at each first hit: a path of uBounceCount
// diffuse bounces (cosine-sampled), each hit lit by every light through its shadow ray
// and giving what it emits, and rays that leave the scene seeing the sky. The surfaces
// of the first uMappedBounces bounces are the materials' own (textured, emitting): the
// bounce passes (traceHybridBounce.comp) traced and the materials shaded them, the last
// of them in bHybridBounceHits/bHybridBounceSurface, the ones before in bBounceKept.
// Bounces beyond (when the kept slices would not fit one binding) and reflections see
// the sub-mesh's albedo and its untextured emission (bSurfaceEmission). Each first hit
// then submits what it sends back (its albedo times its direct and indirect light, and
// its emission) to the
// radiance cache; a path that ends on a surface adds what the cache holds for that
// surface's cell beyond the light already counted there, weighted by uCacheWeight (0
// while the cache is stale or off). With uReflections a glossy first hit also sends one
// ray by its GGX lobe: what it meets (that surface lit by the lights, with the cache's
// light beyond, or the sky) weighted by the lobe is the reflected light. A pixel off the
// frame's checkerboard traces no diffuse path and no reflection ray and submits nothing
// to the cache (its indirect and reflected light are missing); the resolve
// (checkerboardResolve.comp) fills them in.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"
#include "data/shader/scene/raytracing/spatialhash/spatialhashLookup.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
USE_LOADSTORE_BUFFER(float4, bHashSubmission, 6);
USE_BUFFER(float4, bSurfaceEmission);
// The first bounce's hits and surfaces as the materials' traced programs shaded them
// (traceHybridBounce.comp), laid out as bPathHits and bPathSurface.
USE_BUFFER(float4, bHybridBounceHits);
USE_BUFFER(uint4, bHybridBounceSurface);
// The mapped bounces before the last, as traceHybridBounce.comp keeps them.
USE_BUFFER(float4, bBounceKept);
int uBounceCount;
int uMappedBounces;
int uReflections;
float uCacheWeight;

// Every light's shadowed light at a surface of unit albedo.
float3 hybridLightsAt(float3 position, float3 n, float3 g)
{
    float3 sum = float3(0.0, 0.0, 0.0);
    float3 origin = hybridOffset(position, g);
    for (int i = 0; i < uLightCountTotal; ++i) {
        float3 direction;
        float distance;
        bool shadows;
        float3 lit = hybridLightUnshadowed(i, position, n, direction, distance, shadows);
        if (max(lit.r, max(lit.g, lit.b)) > 0.0 && dot(g, direction) > 0.0 &&
            hybridVisible(origin, direction, distance, shadows))
            sum += lit;
    }
    return sum;
}

float3 hybridEmissionOf(uint geometry)
{
    return geometry < uint(uSurfaceCount) ? bSurfaceEmission[geometry].rgb : float3(0.0, 0.0, 0.0);
}

// The light a ray from `origin` along `direction` brings back after one surface: that
// surface lit by the lights and its emission, the cache's light beyond it, or the sky.
float3 hybridOneBounce(float3 origin, float3 direction)
{
    float3 next, normal;
    uint geometry, instance, primitive;
    float2 uv;
    if (!tracePathRay(origin, direction, next, normal, geometry, instance, primitive, uv))
        return tracePathMiss(direction);
    bool known = geometry < uint(uSurfaceCount);
    float3 albedo = known ? bSurfaces[2u * geometry].rgb : float3(0.8, 0.8, 0.8);
    uint words = known ? uint(bSurfaces[2u * geometry].w) : 0u;
    float4 texOffset = known ? bSurfaces[2u * geometry + 1u] : float4(0.0, 0.0, 0.0, 0.0);
    TracePathVertex a = tracePathVertex(instance, primitive, uv, words, texOffset);
    float3 shading = dot(a.normal, a.normal) > 1e-12 ? normalize(a.normal) : normal;
    if (dot(shading, normal) < 0.0)
        shading = -shading;
    float3 lit = albedo * hybridLightsAt(next, shading, normal) + hybridEmissionOf(geometry);
    float3 cached;
    if (uCacheWeight > 0.0 && spatialHashCached(next, cached))
        lit += uCacheWeight * max(cached - lit, float3(0.0, 0.0, 0.0));
    return lit;
}

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float nan = asfloat(0x7FC00000u);
    float4 hit = bPathHits[2u * p];
    float4 keep = bHybridLighting[4u * p + 3u];
    if (asuint(hit.w) == HYBRID_NO_HIT) {
        bHybridLighting[4u * p + 1u] = float4(0.0, 0.0, 0.0, 0.0);
        bHybridLighting[4u * p + 2u] = float4(0.0, 0.0, 0.0, 0.0);
        bHybridLighting[4u * p + 3u] = float4(keep.x, 0.0, 0.0, 0.0);
        bHashSubmission[p] = float4(nan, 0.0, 0.0, 0.0);
        return;
    }
    float3 n, g;
    tracePathHitFrame(p, n, g);
    float3 position = hit.xyz;
    float3 throughput = float3(1.0, 1.0, 1.0);
    float3 radiance = float3(0.0, 0.0, 0.0);
    float3 straight = float3(0.0, 0.0, 0.0);
    bool skipped = hybridCheckerSkipped(pixel);
    bool ended = skipped;
    float3 lastLit = float3(0.0, 0.0, 0.0), lastThroughput = throughput;
    for (int b = 0; b < (skipped ? 0 : uBounceCount); ++b) {
        float3 direction = hybridCosineDirection(n, tracePathRandom(p, 0x400u + 2u * uint(b)),
                                                 tracePathRandom(p, 0x401u + 2u * uint(b)));
        if (dot(direction, g) <= 0.0) {
            ended = true;
            break;
        }
        float3 next, normal, shading, albedo, emitted;
        bool found;
        if (b < uMappedBounces) {
            // Traced and shaded already: the material's surface and shading normal.
            float4 head, frame;
            uint4 words;
            if (b == uMappedBounces - 1) {
                head = bHybridBounceHits[2u * p];
                frame = bHybridBounceHits[2u * p + 1u];
                words = uint4(bHybridBounceSurface[2u * p].xy, bHybridBounceSurface[2u * p + 1u].xy);
            } else {
                uint k = 3u * (uint(b) * uint(uTraceSize.x) * uint(uTraceSize.y) + p);
                head = bBounceKept[k];
                frame = bBounceKept[k + 1u];
                words = asuint(bBounceKept[k + 2u]);
            }
            found = asuint(head.w) != HYBRID_NO_HIT;
            next = head.xyz;
            shading = normalize(frame.xyz + float3(0.0, 0.0, 1e-12));
            normal = asuint(frame.w) == 0u ? shading : tracePathUnpackOct(asuint(frame.w));
            albedo = float3(tracePathHalves(words.x), tracePathHalves(words.y).x);
            emitted = float3(tracePathHalves(words.z), tracePathHalves(words.w).x);
        } else {
            uint geometry, instance, primitive;
            float2 uv;
            found = tracePathRay(hybridOffset(position, g), direction, next, normal, geometry, instance, primitive, uv);
            bool known = found && geometry < uint(uSurfaceCount);
            albedo = known ? bSurfaces[2u * geometry].rgb : float3(0.8, 0.8, 0.8);
            emitted = found ? hybridEmissionOf(geometry) : float3(0.0, 0.0, 0.0);
            uint words = known ? uint(bSurfaces[2u * geometry].w) : 0u;
            float4 texOffset = known ? bSurfaces[2u * geometry + 1u] : float4(0.0, 0.0, 0.0, 0.0);
            TracePathVertex a = tracePathVertex(instance, primitive, uv, words, texOffset);
            shading = dot(a.normal, a.normal) > 1e-12 ? normalize(a.normal) : normal;
        }
        if (!found) {
            float3 sky = throughput * tracePathMiss(direction);
            radiance += sky;
            if (b == 0)
                straight += sky;
            ended = true;
            break;
        }
        if (dot(shading, normal) < 0.0)
            shading = -shading;
        // The cache holds what surfaces send, emission included: the path's end compares
        // it with all this hit sends.
        float3 lit = albedo * hybridLightsAt(next, shading, normal) + emitted;
        radiance += throughput * lit;
        if (b == 0)
            straight += lit;
        lastLit = lit;
        lastThroughput = throughput;
        throughput *= albedo;
        position = next;
        n = shading;
        g = normal;
    }
    float3 cached;
    if (!ended && uBounceCount > 0 && uCacheWeight > 0.0 && spatialHashCached(position, cached))
        radiance += uCacheWeight * lastThroughput * max(cached - lastLit, float3(0.0, 0.0, 0.0));
    radiance = tracePathSanitize(radiance);
    bHybridLighting[4u * p + 1u] = float4(radiance, 0.0);
    bHybridLighting[4u * p + 3u] = float4(keep.x, tracePathSanitize(straight));
    TracePathSurface surface = tracePathLoadSurface(p);
    float3 reflected = float3(0.0, 0.0, 0.0);
    tracePathHitFrame(p, n, g);
    float3 v = -normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    if (uReflections > 0 && !skipped && hybridGlossy(surface.specular) && dot(n, v) > 0.0) {
        float3 h = hybridGGXVisibleHalf(n, v, surface.roughness, tracePathRandom(p, 0x500u),
                                        tracePathRandom(p, 0x501u));
        float3 l = reflect(-v, h);
        float cosLight = dot(n, l), vh = dot(v, h);
        if (cosLight > 0.0 && dot(g, l) > 0.0 && vh > 0.0) {
            // The lobe over its sampling density: F G1(l).
            float a = max(surface.roughness * surface.roughness, 1e-3), a2 = a * a;
            float gl = 2.0 / (1.0 + sqrt(1.0 + a2 * (1.0 - cosLight * cosLight) / (cosLight * cosLight)));
            float3 f = surface.specular + (float3(1.0, 1.0, 1.0) - surface.specular) * pow(1.0 - saturate(vh), 5.0);
            reflected = tracePathSanitize(f * gl * hybridOneBounce(hybridOffset(hit.xyz, g), l));
        }
    }
    bHybridLighting[4u * p + 2u] = float4(reflected, 0.0);
    float3 direct = uLightCountTotal > 0 ? bHybridLighting[4u * p].rgb : float3(0.0, 0.0, 0.0);
    float3 sent = direct + surface.diffuse * radiance + reflected + surface.emission;
    bHashSubmission[p] = skipped ? float4(nan, 0.0, 0.0, 0.0) : float4(hit.xyz, asfloat(spatialHashPackRGB9E5(sent)));
}
