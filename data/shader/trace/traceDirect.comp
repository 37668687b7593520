// Direct light at each live path's hit, in three steps (by define) so that shadow rays
// are traced on their own, one thread a ray that needs one, instead of inside the
// shading of every hit: every light of the frame (48-byte records in bLightData, as the
// raster lights read them: render/Light.h) lights the stored surface (tracePath.h) by
// its BRDF times the irradiance, unless a shadow ray finds the scene in between (lights
// that cast no shadows are never blocked): diffuse / pi plus the GGX lobe
// D G2 F / (4 cos l cos v) of the specular reflectance. The path's throughput so far
// scales what is added; the indirect pass that follows applies the surface to the path.
// With SceneHasVolumetricFog, light passes through the fog's transmittance, and a path
// at a scattering event in the fog is lit through the phase function.
//   TRACE_DIRECT_SAMPLE  one thread a queued live path (tracePathQueue.h): each light of
//                        the chunk uLightChunk (first, count) that reaches the hit adds
//                        its light, or, when it casts shadows, writes a light ray (the
//                        ray's origin and light, what it adds) to the path's slot and
//                        queues it: on the light-ray queue (counter word 0) from a
//                        surface, on the scattering-ray queue (word 4) from a
//                        scattering event in the fog;
//   TRACE_DIRECT_TRACE   one thread a ray of one queue (uLightChunk.w: 0 light rays,
//                        1 scattering rays): a blocked ray adds nothing;
//   TRACE_DIRECT_GATHER  one thread a queued live path: its slots' unblocked light.
// A path's slots are the chunk's count from (its queue place) x uLightChunk.z; a slot is
// two float4: origin and light index, what it adds and 1 while it adds it.
// With TRACE_SHADOW_CATCHER a shadow catcher met by the camera ray adds nothing: it
// keeps the light that reaches it through its shadows and the light that would reach
// it without them, as a white Lambertian ground (data/shader/trace/traceShadowCatcher.h).
#include "data/shader/trace/tracePath.h"
#include "data/shader/trace/tracePathQueue.h"
#include "data/shader/trace/traceRayStart.h"
#include "data/shader/trace/traceShadowCatcher.h"
#ifdef SceneHasVolumetricFog
#include "data/shader/trace/traceFog.h"
#endif

USE_RAWBUFFER(bLightData);
USE_LOADSTORE_BUFFER(float4, bLightRays, 20);
USE_LOADSTORE_BUFFER(uint, bLightRayQueue, 21);
USE_LOADSTORE_BUFFER(uint, bScatterRayQueue, 22);
int uLightCountTotal;
int4 uLightChunk;  // first light, lights, slots a path, the queue traced

float2 traceDirectHalves(uint word) { return float2(f16tof32(word & 0xFFFFu), f16tof32(word >> 16)); }

// Gels: a light's record names its gel in the global texture table (or -1), and
// bLightProjections holds its projection (4x4, column-major): world to gel coordinates
// for spot and distant lights, world to light space for omni lights, whose gel wraps
// around them as a latitude-longitude map about their z axis (u from the x axis toward
// y, v from +z down to -z), as the raster shadow projectors apply them.
USE_RAWBUFFER(bLightProjections);
USE_SAMPLER(sLightGelSampler);
int uLightGelFlip;  // the projections' texture rows run from the top
#ifdef TraceTransparency
#define gLightGels gTransparencyAtlas
#else
USE_GLOBAL_TEXTURE2D(gLightGels, 2);
#endif

float4 traceDirectProject(uint i, float4 v)
{
    uint m = i * 16u;
    return asfloat(rawLoad4(bLightProjections, m)) * v.x + asfloat(rawLoad4(bLightProjections, m + 4u)) * v.y +
           asfloat(rawLoad4(bLightProjections, m + 8u)) * v.z + asfloat(rawLoad4(bLightProjections, m + 12u)) * v.w;
}

float3 traceDirectGel(uint i, uint b, uint bits, float3 lead, float3 origin)
{
    uint gel = rawLoad(bLightData, b + 11u);
    if (gel == 0xFFFFFFFFu)
        return float3(1.0, 1.0, 1.0);
    float2 uv;
    bool omni = (bits & (1u << 26)) != 0u && traceDirectHalves(rawLoad(bLightData, b + 10u)).x <= 0.0;
    if (omni) {
        float3 d = traceDirectProject(i, float4(origin - lead, 0.0)).xyz;
        float len = length(d);
        if (len <= 0.0)
            return float3(1.0, 1.0, 1.0);
        d /= len;
        uv = float2(atan2(d.y, d.x) * (0.5 / 3.14159265) + 0.5, acos(clamp(d.z, -1.0, 1.0)) * (1.0 / 3.14159265));
    } else {
        float4 t = traceDirectProject(i, float4(origin, 1.0));
        if (t.w <= 0.0)
            return float3(0.0, 0.0, 0.0);
        uv = t.xy / t.w;
        if (uLightGelFlip != 0)
            uv.y = 1.0 - uv.y;
    }
    float tile = traceDirectHalves(rawLoad(bLightData, b + 3u)).y;
    float4 g = textureWithSamplerLod(resourceByIndex(gLightGels, gel), sLightGelSampler, uv * tile, 0.0);
    return (bits & (1u << 25)) != 0u ? g.rrr : g.rgb;
}

// Where light i lies from origin: the direction, the distance (1e30 for a distant
// light) and the light's flag word; the irradiance it gives there.
float3 traceDirectToLight(uint i, float3 origin, out float3 direction, out float distance, out uint bits)
{
    uint b = i * 12u;
    float3 lead = asfloat(rawLoad3(bLightData, b));
    bits = rawLoad(bLightData, b + 8u);
    float intensity = asfloat(rawLoad(bLightData, b + 9u)) * 255.0;
    float3 color = float3(float((bits >> 16) & 255u), float((bits >> 8) & 255u), float(bits & 255u)) / 255.0;
    float3 irradiance;
    if ((bits & (1u << 26)) != 0u) {
        float3 toLight = lead - origin;
        float d2 = max(dot(toLight, toLight), 1e-12);
        distance = sqrt(d2);
        direction = toLight / distance;
        irradiance = color * (intensity / d2);
        float2 coneEdge = traceDirectHalves(rawLoad(bLightData, b + 10u));
        if (coneEdge.x > 0.0) {
            // Spot: the cone around the light's -z axis (rebuilt from its x and y axes).
            float2 xy = traceDirectHalves(rawLoad(bLightData, b + 5u));
            float2 yy = traceDirectHalves(rawLoad(bLightData, b + 6u));
            float2 zz = traceDirectHalves(rawLoad(bLightData, b + 7u));
            float3 axisZ = normalize(cross(float3(xy, zz.x), float3(yy, zz.y)) + float3(0.0, 0.0, 1e-12));
            float cosCone = sqrt(saturate(1.0 - coneEdge.x * coneEdge.x));
            float c = dot(-direction, -axisZ);
            float edge = saturate((c - cosCone) / max(1.0 - cosCone, 1e-4));
            irradiance *= pow(edge, 1.0 / max(coneEdge.y, 1e-3));
        }
    } else {
        direction = normalize(lead + float3(0.0, 0.0, 1e-12));
        distance = 1e30;
        irradiance = color * intensity;
    }
    return irradiance * traceDirectGel(i, b, bits, lead, origin);
}

void traceDirectAdd(uint p, float3 added)
{
    if (max(added.r, max(added.g, added.b)) > 0.0)
        bPathStates[2u * p + 1u] = float4(bPathStates[2u * p + 1u].xyz + added, 0.0);
}

#ifdef TRACE_DIRECT_SAMPLE
#ifdef TRACE_SCENE_GENERIC
// Light i's ray from `origin` into its queue (the scattering rays' from a point in the
// fog), for the trace step to look at: `slot` holds what it adds.
void traceDirectQueue(uint slot, float3 origin, uint i, bool medium)
{
    bLightRays[2u * slot] = float4(origin, asfloat(i));
    uint queued;
    if (medium) {
        interlockedAdd(bPathCounters, 4u, 1u, queued);
        bScatterRayQueue[queued] = slot;
    } else {
        interlockedAdd(bPathCounters, 0u, 1u, queued);
        bLightRayQueue[queued] = slot;
    }
}
#endif

void traceDirectPath(uint p, uint place)
{
    uint slots = uint(uLightChunk.z);
    float4 state = bPathStates[2u * p];
    float4 head = bPathHits[2u * p];
    uint geometry = asuint(head.w);
    if (state.w < 0.5 || geometry == 0xFFFFFFFFu) {
        for (int j = 0; j < uLightChunk.y; ++j)
            bLightRays[2u * (place * slots + uint(j)) + 1u] = float4(0.0, 0.0, 0.0, 0.0);
        return;
    }
    TracePathSurface surface = tracePathLoadSurface(p);
    float3 n, g;
    tracePathHitFrame(p, n, g);
    float3 v = -normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    float cosView = max(dot(n, v), 1e-4);
    float a = max(surface.roughness * surface.roughness, 1e-3);
    bool glossy = max(surface.specular.r, max(surface.specular.g, surface.specular.b)) > 0.0;
    bool medium = geometry == TRACE_PATH_MEDIUM;
    // The lobe views light the first surface through their lobe alone.
    bool diffuseLobe = !(uTraceSize.z == 0 && uLightingLobe == 2);
    bool specularLobe = !(uTraceSize.z == 0 && uLightingLobe == 1);
    float3 origin = medium ? head.xyz : traceRayStart(head.xyz, g);
    // Lights seen from the first surface are its direct light.
    float weight = tracePathSplitWeight(uTraceSize.z == 0);
    float3 sum = float3(0.0, 0.0, 0.0);
#ifdef TRACE_SHADOW_CATCHER
    uint catcher = medium ? 0u : traceCatcherAt(geometry, uTraceSize.z);
    float catcherLit = 0.0, catcherFull = 0.0;
#endif
    for (int j = 0; j < uLightChunk.y; ++j) {
        uint i = uint(uLightChunk.x + j);
        // Every slot is written once: what its ray adds, or nothing.
        uint slot = place * slots + uint(j);
        float4 queuedLight = float4(0.0, 0.0, 0.0, 0.0);
        float3 direction;
        float distance;
        uint bits;
        float3 irradiance = traceDirectToLight(i, origin, direction, distance, bits);
        // Lit through the shading normal, never from below the surface itself; a point in
        // the fog from every side.
        float cosine = medium ? 1.0 : dot(n, direction);
        if (cosine <= 0.0 || (!medium && dot(g, direction) <= 0.0) ||
            max(irradiance.r, max(irradiance.g, irradiance.b)) <= 0.0) {
            bLightRays[2u * slot + 1u] = queuedLight;
            continue;
        }
        float3 light = float3(0.0, 0.0, 0.0);
#ifdef SceneHasVolumetricFog
        irradiance *= traceFogShadow(origin, direction, distance);
#endif
#ifdef TRACE_SHADOW_CATCHER
        if (catcher != 0u) {
            // What a white Lambertian ground gets from the light (irradiance / pi),
            // whatever the catcher's own lobes: its share compares like with like.
            float white = traceShadowCatcherLight(irradiance * (cosine / 3.14159265));
            catcherFull += white;
            bool blockable = false;
#ifdef TRACE_SCENE_GENERIC
            blockable = white > 0.0 && (bits & (1u << 24)) != 0u;
            if (blockable) {
                traceDirectQueue(slot, origin, i, false);
                queuedLight = float4(white, 0.0, 0.0, 1.0);
            }
#endif
            if (!blockable)
                catcherLit += white;
            bLightRays[2u * slot + 1u] = queuedLight;
            continue;
        }
#endif
#ifdef SceneHasVolumetricFog
        if (medium) {
            light = traceFogPhase(uFogAnisotropy, dot(-v, direction)) * uFogIllumination.y * irradiance;
        } else
#endif
        {
            float3 brdf = diffuseLobe ? surface.diffuse * (1.0 / 3.14159265) : float3(0.0, 0.0, 0.0);
            if (glossy && specularLobe) {
                float3 h = normalize(direction + v);
                float nh = saturate(dot(n, h));
                float a2 = a * a;
                float d = a2 / (3.14159265 * pow(nh * nh * (a2 - 1.0) + 1.0, 2.0));
                float gl = 2.0 / (1.0 + sqrt(1.0 + a2 * (1.0 - cosine * cosine) / max(cosine * cosine, 1e-8)));
                float gv = 2.0 / (1.0 + sqrt(1.0 + a2 * (1.0 - cosView * cosView) / (cosView * cosView)));
                float3 f = surface.specular + (float3(1.0, 1.0, 1.0) - surface.specular) * pow(1.0 - saturate(dot(v, h)), 5.0);
                brdf += d * gl * gv * f / (4.0 * cosine * cosView);
            }
            light = brdf * irradiance * cosine;
        }
        light = tracePathSanitize(state.xyz * light) * weight;
        if (max(light.r, max(light.g, light.b)) > 0.0) {
#ifdef TRACE_SCENE_GENERIC
            if ((bits & (1u << 24)) != 0u) {
                // A shadowed light: its ray is traced on its own.
                traceDirectQueue(slot, origin, i, medium);
                queuedLight = float4(light, 1.0);
                light = float3(0.0, 0.0, 0.0);
            }
#endif
            sum += light;
        }
        bLightRays[2u * slot + 1u] = queuedLight;
    }
#ifdef TRACE_SHADOW_CATCHER
    if (catcher != 0u) {
        float4 kept = bShadowCatcherSamples[2u * p];
        bShadowCatcherSamples[2u * p] = float4(kept.x + catcherLit, kept.y + catcherFull, kept.zw);
        return;
    }
#endif
    traceDirectAdd(p, sum);
}

COMPUTE(64, 1, 1)
{
    uint place, n;
    if (!tracePathQueuePlace(GROUP_ID, GROUP_INDEX, place, n))
        return;
    uint p = uPathQueue.x == 0 ? bPathQueue0[place] : bPathQueue1[place];
    traceDirectPath(p, place);
}
#elif defined(TRACE_DIRECT_TRACE)
COMPUTE(64, 1, 1)
{
    uint place, n;
    if (!tracePathQueuePlace(GROUP_ID, GROUP_INDEX, place, n))
        return;
    uint slot = uLightChunk.w != 0 ? bScatterRayQueue[place] : bLightRayQueue[place];
    float4 ray = bLightRays[2u * slot];
    float3 direction;
    float distance;
    uint bits;
    traceDirectToLight(asuint(ray.w), ray.xyz, direction, distance, bits);
#ifdef TRACE_SCENE_GENERIC
    TraceSceneHit blocker;
    if (traceScene(ray.xyz, direction, 0.0, distance, blocker))
        bLightRays[2u * slot + 1u] = float4(0.0, 0.0, 0.0, 0.0);
#endif
}
#else
COMPUTE(64, 1, 1)
{
    uint place, n;
    if (!tracePathQueuePlace(GROUP_ID, GROUP_INDEX, place, n))
        return;
    uint p = uPathQueue.x == 0 ? bPathQueue0[place] : bPathQueue1[place];
    uint slots = uint(uLightChunk.z);
    float3 sum = float3(0.0, 0.0, 0.0);
    for (int j = 0; j < uLightChunk.y; ++j) {
        float4 light = bLightRays[2u * (place * slots + uint(j)) + 1u];
        if (light.w > 0.5)
            sum += light.xyz;
    }
#ifdef TRACE_SHADOW_CATCHER
    // A catcher's slots hold its white ground's light: what got through is its lit part.
    if (traceCatcherAt(asuint(bPathHits[2u * p].w), uTraceSize.z) != 0u) {
        float4 kept = bShadowCatcherSamples[2u * p];
        bShadowCatcherSamples[2u * p] = float4(kept.x + sum.x, kept.yzw);
        return;
    }
#endif
    traceDirectAdd(p, sum);
}
#endif
