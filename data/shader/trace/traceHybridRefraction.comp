// "Refraction Ray": the first hits whose surface lets light through (kind 2 of the
// surface record, data/shader/trace/tracePath.h: its tint and index of refraction)
// show what lies behind them and what they reflect, split by Fresnel's share at the
// camera ray's incidence (hybridFresnel, as the materials' traced programs split it):
// that share of the light along the mirrored ray, and the rest, tinted at each face it
// crosses, along the camera ray bent into the surface by Snell's law, which meets the
// surface again from inside (the same sub-mesh) and is bent out, up to uRefractionEvents
// crossings (a
// crossing past the critical angle reflects inside; at the others the share the
// surface reflects inside is lost). The first other surface either ray meets is lit by
// one light drawn at random (its shadow ray traced) and by the sky along one
// cosine-drawn direction, through that surface's plain colour; a ray that leaves the
// scene sees the sky. That light is kept apart in uRefractionTemp (a 1, until the
// resolve labels it: resolveRefractionObjectId.comp), where the temporal filter takes
// it into the direct layer and the composite adds it (hybridRadiance.h:
// hybridRefractedLight); the direct lighting views leave it out: they show no light
// that came through or off such a surface. Below Full Quality only the pixels on the
// frame's checkerboard trace (hybridCheckerboard.h); the resolve
// (checkerboardResolve.comp, RESOLVE_REFRACTION) fills the others from their
// neighbours on the same sub-mesh. There the share the face reflects stays in
// uRefractionTemp and the share bent through the surface is kept as the pixel's
// transmission sample (bHybridTransmissionSample at hybridTransmissionRecord, beside
// the direct-light reservoir: hybridFrame.h; in the GI samples' form: the point its
// path ended on, w 1, or the direction it left the scene along, w 2; then the light it
// brought and that point's packed normal), which the transmission write
// (reservoirWriteTransmission.comp) turns into light for the pixels on and off the
// checkerboard. A first hit that lets light through shows no diffuse light of its own.
// The material programs leave such a surface without a diffuse part, so this is all
// it shows besides the reflections of its own specular lobe.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"

USE_LOADSTORE_TEXTURE2D(float, uRefractionTemp, 10);
USE_LOADSTORE_BUFFER(float4, bHybridTransmissionSample, 25);
#define HYBRID_SURFACE_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"

int uRefractionEvents;

// The light a surface of albedo `albedo` at `position` facing `normal` sends back, from
// random numbers of the dimensions from `dimension` on.
float3 hybridRefractedSurfaceLight(uint p, uint dimension, float3 position, float3 normal, float3 albedo)
{
    float3 light = float3(0.0, 0.0, 0.0);
    float3 origin = hybridOffset(position, normal);
    if (uLightCountTotal > 0) {
        int i = min(int(tracePathRandom(p, dimension) * float(uLightCountTotal)), uLightCountTotal - 1);
        float3 direction;
        float distance;
        bool shadows;
        float3 unshadowed = hybridLightUnshadowed(i, position, normal, direction, distance, shadows);
        if (max(unshadowed.r, max(unshadowed.g, unshadowed.b)) > 0.0)
            light += unshadowed * float(uLightCountTotal) * hybridTransmittance(origin, direction, distance, shadows);
    }
    // The sky over the cosine: its radiance as far as the way is open.
    float3 up = hybridCosineDirection(normal, tracePathRandom(p, dimension + 1u), tracePathRandom(p, dimension + 2u));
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
    if (geometry == HYBRID_NO_HIT || tracePathHalves(words.y).y != 2.0 || hybridCheckerSkipped(pixel))
        return;
    float2 rg = tracePathHalves(words.z), bi = tracePathHalves(words.w);
    float3 tint = saturate(float3(rg, bi.x));
    float ior = clamp(bi.y, 1.0, 4.0);
    float3 firstN, firstG;
    tracePathHitFrame(p, firstN, firstG);
    float3 view = normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    float fresnel = hybridFresnel(ior, abs(dot(firstN, view)));
    // The mirrored ray first (one step), then the bent one from the same hit.
    bool mirrored = fresnel > 0.0;
    float3 weight = mirrored ? float3(fresnel, fresnel, fresnel) : (1.0 - fresnel) * tint;
    float3 position = hit.xyz, n = firstN, g = firstG, direction = view;
    bool inside = false;
    float3 seen = float3(0.0, 0.0, 0.0), reflected = float3(0.0, 0.0, 0.0);
    // Where the bent ray's path ended (the transmission sample).
    float4 end = float4(0.0, 0.0, 0.0, 0.0);
    uint endNormal = 0u;
    int crossings = 0, steps = max(uRefractionEvents, 1) + (mirrored ? 1 : 0);
    for (int step = 0; step < steps; ++step) {
        float3 facing = dot(n, direction) < 0.0 ? n : -n;
        float3 facingGeometric = dot(g, direction) < 0.0 ? g : -g;
        bool through = false;
        if (mirrored) {
            direction = reflect(direction, facing);
        } else {
            // Bend the ray at this crossing (the normal turned against the ray); past the
            // first, what the surface reflects inside is lost, and what it lets through is
            // tinted again (a ball tints twice, as shadow and bounce rays through it are).
            float eta = inside ? ior : 1.0 / ior;
            float3 bent = refract(direction, facing, eta);
            through = dot(bent, bent) > 0.0;
            if (through && crossings > 0)
                weight *= (1.0 - hybridFresnel(ior, abs(dot(facing, direction)))) * tint;
            direction = through ? normalize(bent) : reflect(direction, facing);
            if (through)
                inside = !inside;
            ++crossings;
        }
        float3 origin = hybridOffset(position, through ? -facingGeometric : facingGeometric);
        bool met = false, ended = false;
        float3 albedo = float3(0.0, 0.0, 0.0), normal = float3(0.0, 0.0, 1.0);
#ifdef TRACE_SCENE_GENERIC
        TraceSceneHit next;
        met = traceScene(origin, direction, 0.0, 1e30, next);
        if (met) {
            position = origin + direction * next.t;
            g = normalize(next.normal);
            n = g;
            if (mirrored || next.geometry != geometry) {
                // Another surface: lit through its plain colour.
                normal = dot(g, direction) < 0.0 ? g : -g;
                albedo = next.geometry < uint(uSurfaceCount) ? bSurfaces[2u * next.geometry].rgb
                                                             : float3(0.8, 0.8, 0.8);
                ended = true;
            }
        }
#endif
        if (!met) {
            // A ray still inside after its crossings brings nothing.
            if (!inside)
                seen += weight * tracePathMiss(direction);
            ended = true;
        }
        if (ended && max(albedo.r, max(albedo.g, albedo.b)) > 0.0)
            seen += weight * hybridRefractedSurfaceLight(p, mirrored ? 0x764u : 0x760u, position, normal, albedo);
        if (ended && !mirrored) {
            end = met ? float4(position, 1.0) : float4(direction, 2.0);
            endNormal = met ? tracePathPackOct(normal) : 0u;
            break;
        }
        if (ended) {
            // On to the bent ray.
            reflected = seen;
            mirrored = false;
            weight = (1.0 - fresnel) * tint;
            position = hit.xyz;
            n = firstN;
            g = firstG;
            direction = view;
        }
    }
    if (uCheckerboard == 0) {
        uRefractionTemp[pixel] = float4(tracePathSanitize(seen), 1.0);
        return;
    }
    // A path still inside after its crossings brought nothing: a sample all the same, so
    // that the neighbours that take it count it.
    if (end.w < 0.5)
        end = float4(position, 1.0);
    uRefractionTemp[pixel] = float4(tracePathSanitize(reflected), 1.0);
    bHybridTransmissionSample[hybridTransmissionRecord(p)] = end;
    bHybridTransmissionSample[hybridTransmissionRecord(p) + 1u] =
        float4(max(tracePathSanitize(seen - reflected), float3(0.0, 0.0, 0.0)), asfloat(endNormal));
}
