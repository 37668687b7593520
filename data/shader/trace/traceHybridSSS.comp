// "SSS Ray": the first hits whose surface scatters light beneath it (kind 1 of the
// surface record, data/shader/trace/tracePath.h) take their diffuse direct light from
// the points around them where it enters. "Spatial" (traceHybridShadow.comp) queued
// them and kept their diffuse direct light apart in bHybridSubsurface[p] (rgb, and w 1
// where the lighting view shows the diffuse lobe); here that part of bHybridLighting[4p]
// is replaced by the scattered light.
// Each probe draws a distance from the diffusion profile of one channel (exponential,
// per channel the scatter radius d: R(r) = exp(-r / d) / (2 pi d r), which holds one
// unit of light over the plane) and a direction in the tangent plane, and a probe ray
// straight down onto the surface from above that point finds where the light enters
// (the same sub-mesh only). That point is lit by one light drawn at random, through a
// shadow ray. The channels' profiles are weighted against the three channels' mixed
// density, so a surface lit evenly keeps its light and only its shading edges spread:
// the shadowed side near the terminator takes light from the lit side.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/spatialhash/spatialhash.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
USE_LOADSTORE_BUFFER(float4, bHybridSubsurface, 7);
#define HYBRID_SUBSURFACE_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"

// The light one random light gives a surface at `position` facing `normal` (times the
// light count: one is drawn of them), its shadow ray traced.
float3 hybridScatterEntry(uint p, uint dimension, float3 position, float3 normal, float3 geometric)
{
    int lights = uLightCountTotal;
    if (lights <= 0)
        return float3(0.0, 0.0, 0.0);
    int i = min(int(tracePathRandom(p, dimension) * float(lights)), lights - 1);
    float3 direction;
    float distance;
    bool shadows;
    float3 light = hybridLightUnshadowed(i, position, normal, direction, distance, shadows);
    if (!(max(light.r, max(light.g, light.b)) > 0.0) || dot(geometric, direction) <= 0.0)
        return float3(0.0, 0.0, 0.0);
    return light * float(lights) * hybridTransmittance(hybridOffset(position, geometric), direction, distance, shadows);
}

COMPUTE(64, 1, 1)
{
    uint p;
    if (!hybridQueuedSubsurface(GROUP_ID, GROUP_INDEX, p) || p >= uint(uTraceSize.x * uTraceSize.y))
        return;
    float4 hit = bPathHits[2u * p];
    uint geometry = asuint(hit.w);
    if (geometry == HYBRID_NO_HIT)
        return;
    uint4 words = bPathSurface[2u * p + 1u];
    float2 rg = tracePathHalves(words.z), bd = tracePathHalves(words.w);
    float3 radius = max(float3(rg, bd.x), float3(1e-7, 1e-7, 1e-7));
    float largest = bd.y;
    float4 kept = bHybridSubsurface[p];
    if (!(largest > 0.0) || !all(isfinite(radius)))
        return;
    float3 n, g;
    tracePathHitFrame(p, n, g);
    float3 position = hit.xyz;
    float3 t = abs(n.x) > 0.5 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
    float3 x = normalize(cross(t, n));
    float3 y = cross(n, x);
    // A few probes a frame: the filter's history averages them.
    const int kProbes = 4;
    float3 gathered = float3(0.0, 0.0, 0.0);
    for (int k = 0; k < kProbes; ++k) {
        uint d = 0x700u + 4u * uint(k);
        int channel = min(int(tracePathRandom(p, d) * 3.0), 2);
        float depth = channel == 0 ? radius.r : channel == 1 ? radius.g : radius.b;
        // Beyond eight radii of the channel the profile holds a third of a thousandth.
        float r = min(-depth * log(max(1.0 - tracePathRandom(p, d + 1u), 1e-7)), 8.0 * depth);
        float angle = 6.28318531 * tracePathRandom(p, d + 2u);
        // The profile over the three channels' mixed density (the 2 pi r of both cancel).
        float3 profile = exp(-r / radius) / radius;
        float mixed = (profile.r + profile.g + profile.b) / 3.0;
        float3 weight = mixed > 0.0 ? profile / mixed : float3(0.0, 0.0, 0.0);
        float3 entry = position, entryNormal = n, entryGeometric = g;
        if (r > 1e-6 * largest) {
            // From as high above the tangent plane as the point lies off it, down twice
            // that: curved surfaces within the radius are met.
            float height = r + 1e-4 + 1e-5 * max(max(abs(position.x), abs(position.y)), abs(position.z));
            float3 start = position + (x * cos(angle) + y * sin(angle)) * r + n * height;
            bool found = false;
#ifdef TRACE_SCENE_GENERIC
            TraceSceneHit probe;
            if (traceScene(start, -n, 0.0, 2.0 * height, probe) && probe.geometry == geometry) {
                entry = start - n * probe.t;
                entryGeometric = normalize(dot(probe.normal, n) < 0.0 ? -probe.normal : probe.normal);
                entryNormal = entryGeometric;
                found = dot(entryGeometric, n) > 0.0;
            }
#endif
            // A probe that meets no surface of this sub-mesh (an edge, a thin part): the
            // light enters here.
            if (!found) {
                entry = position;
                entryNormal = n;
                entryGeometric = g;
            }
        }
        gathered += weight * hybridScatterEntry(p, d + 3u, entry, entryNormal, entryGeometric);
    }
    TracePathSurface surface = tracePathLoadSurface(p);
    float3 scattered = tracePathSanitize(surface.diffuse * gathered / float(kProbes));
    float3 own = kept.rgb;
    float4 lighting = bHybridLighting[4u * p];
    if (kept.w > 0.5) {
        lighting.rgb = max(lighting.rgb - own, float3(0.0, 0.0, 0.0)) + scattered;
    } else {
        float3 hidden = spatialHashUnpackRGB9E5(asuint(lighting.w));
        lighting.w = asfloat(spatialHashPackRGB9E5(max(hidden - own, float3(0.0, 0.0, 0.0)) + scattered));
    }
    bHybridLighting[4u * p] = lighting;
}
