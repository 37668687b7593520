// "Refraction Ray": the first hits whose surface lets light through (kind 2 of the
// surface record, data/shader/trace/tracePath.h: its tint and index of refraction)
// show what lies behind them. The camera ray is bent into the surface by Snell's law,
// meets the surface again from inside (the same sub-mesh) and is bent out, up to
// uRefractionEvents crossings (a crossing past the critical angle reflects inside); the
// first other surface it meets is lit by one light drawn at random (its shadow ray
// traced) and by the sky along one cosine-drawn direction, through that surface's plain
// colour; a ray that leaves the scene sees the sky. The tint times that light is added
// to the pixel's reflected light (bHybridLighting[4p + 2]), which the direct lighting
// views leave out: they show no light that came through a surface.
// The material programs leave such a surface without a diffuse part, so the light
// behind is all it shows besides its reflections.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
#define HYBRID_SURFACE_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"

int uRefractionEvents;

// The light a surface of albedo `albedo` at `position` facing `normal` sends back.
float3 hybridRefractedSurfaceLight(uint p, float3 position, float3 normal, float3 albedo)
{
    float3 light = float3(0.0, 0.0, 0.0);
    float3 origin = hybridOffset(position, normal);
    if (uLightCountTotal > 0) {
        int i = min(int(tracePathRandom(p, 0x760u) * float(uLightCountTotal)), uLightCountTotal - 1);
        float3 direction;
        float distance;
        bool shadows;
        float3 unshadowed = hybridLightUnshadowed(i, position, normal, direction, distance, shadows);
        if (max(unshadowed.r, max(unshadowed.g, unshadowed.b)) > 0.0)
            light += unshadowed * float(uLightCountTotal) * hybridTransmittance(origin, direction, distance, shadows);
    }
    // The sky over the cosine: its radiance as far as the way is open.
    float3 up = hybridCosineDirection(normal, tracePathRandom(p, 0x761u), tracePathRandom(p, 0x762u));
    light += tracePathMiss(up) * hybridTransmittance(origin, up, 1e30, true);
    return albedo * light;
}

COMPUTE(8, 8, 1)
{
    uint2 pixel;
    if (!hybridSurfacePixel(GROUP_ID, GROUP_INDEX, pixel))
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float4 hit = bPathHits[2u * p];
    uint geometry = asuint(hit.w);
    uint4 words = bPathSurface[2u * p + 1u];
    if (geometry == HYBRID_NO_HIT || tracePathHalves(words.y).y != 2.0)
        return;
    float2 rg = tracePathHalves(words.z), bi = tracePathHalves(words.w);
    float3 tint = saturate(float3(rg, bi.x));
    float ior = clamp(bi.y, 1.0, 4.0);
    float3 n, g;
    tracePathHitFrame(p, n, g);
    float3 direction = normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    float3 position = hit.xyz;
    bool inside = false;
    float3 seen = float3(0.0, 0.0, 0.0);
    bool ended = false;
    for (int k = 0; k < max(uRefractionEvents, 1) && !ended; ++k) {
        // Bend the ray at this crossing (the normal turned against the ray).
        float3 facing = dot(n, direction) < 0.0 ? n : -n;
        float3 facingGeometric = dot(g, direction) < 0.0 ? g : -g;
        float eta = inside ? ior : 1.0 / ior;
        float3 bent = refract(direction, facing, eta);
        bool through = dot(bent, bent) > 0.0;
        direction = through ? normalize(bent) : reflect(direction, facing);
        if (through)
            inside = !inside;
        float3 origin = hybridOffset(position, through ? -facingGeometric : facingGeometric);
        bool met = false;
#ifdef TRACE_SCENE_GENERIC
        TraceSceneHit next;
        met = traceScene(origin, direction, 0.0, 1e30, next);
        if (met) {
            position = origin + direction * next.t;
            g = normalize(next.normal);
            n = g;
            if (next.geometry != geometry) {
                // Another surface behind: lit through its plain colour.
                float3 normal = dot(g, direction) < 0.0 ? g : -g;
                float3 albedo = next.geometry < uint(uSurfaceCount) ? bSurfaces[2u * next.geometry].rgb
                                                                     : float3(0.8, 0.8, 0.8);
                seen = hybridRefractedSurfaceLight(p, position, normal, albedo);
                ended = true;
            }
        }
#endif
        if (!met) {
            seen = inside ? float3(0.0, 0.0, 0.0) : tracePathMiss(direction);
            ended = true;
        }
    }
    // A ray still inside after its crossings brings nothing.
    float4 reflected = bHybridLighting[4u * p + 2u];
    bHybridLighting[4u * p + 2u] = float4(reflected.rgb + tracePathSanitize(tint * seen), reflected.w);
}
