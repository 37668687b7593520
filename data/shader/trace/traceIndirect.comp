// One bounce of the path tracer: at each live path's hit the stored surface (see
// tracePath.h) chooses how the path goes on, and the next surface is found; a path that
// leaves the scene adds the throughput times the miss radiance and ends.
// One lobe is picked with a probability from its reflectance: the Lambertian diffuse lobe, sampled by the cosine, weighs diffuse / probability; the
//   GGX specular lobe, sampled from the visible normals, weighs F G2 / G1 / probability
//   (Schlick's Fresnel from the specular reflectance), never above 1 / probability.
// One thread a queued live path (tracePathQueue.h); a path that finds its next surface,
// or a scattering event in fog, is queued for the next bounce.
// With TRACE_SHADOW_CATCHER a shadow catcher the camera ray met leaves by the cosine as a
// white ground does: the sky it meets with nothing in the way is the sky's light that
// reaches it, and a path that meets the scene instead brings back the light arriving
// from there (data/shader/trace/traceShadowCatcher.h). One that shows its reflections
// takes its own lobes: a reflection that leaves the scene changes nothing of what lies
// behind it (which shows the sky's), one that meets the scene replaces the sky's
// reflection there by what it brings back.
#include "data/shader/trace/traceSampler.h"
#include "data/shader/trace/tracePathQueue.h"
#include "data/shader/trace/traceRayStart.h"
#include "data/shader/trace/traceShadowCatcher.h"
#ifdef TRACE_PATH_VOLUMETRIC
#include "data/shader/trace/traceFog.h"
#endif

float3 traceIndirectSchlick(float3 f0, float cosine)
{
    float k = pow(1.0 - saturate(cosine), 5.0);
    return f0 + (float3(1.0, 1.0, 1.0) - f0) * k;
}

// Smith's masking for GGX of width `a` at cosine c with the normal.
float traceIndirectSmithG1(float a, float c)
{
    float c2 = max(c * c, 1e-8);
    return 2.0 / (1.0 + sqrt(1.0 + a * a * (1.0 - c2) / c2));
}

// A GGX normal visible from v (in the frame where the normal is z), uniform u0, u1.
float3 traceIndirectVisibleNormal(float3 v, float a, float u0, float u1)
{
    float3 vh = normalize(float3(a * v.x, a * v.y, v.z));
    float len2 = vh.x * vh.x + vh.y * vh.y;
    float3 t1 = len2 > 0.0 ? float3(-vh.y, vh.x, 0.0) / sqrt(len2) : float3(1.0, 0.0, 0.0);
    float3 t2 = cross(vh, t1);
    float r = sqrt(u0);
    float phi = 6.2831853 * u1;
    float p1 = r * cos(phi);
    float p2 = r * sin(phi);
    float s = 0.5 * (1.0 + vh.z);
    p2 = (1.0 - s) * sqrt(max(1.0 - p1 * p1, 0.0)) + s * p2;
    float3 nh = p1 * t1 + p2 * t2 + sqrt(max(1.0 - p1 * p1 - p2 * p2, 0.0)) * vh;
    return normalize(float3(a * nh.x, a * nh.y, max(nh.z, 1e-6)));
}

float traceIndirectLuminance(float3 c) { return dot(c, float3(0.2126, 0.7152, 0.0722)); }

void traceIndirectPath(uint p)
{
    float4 state = bPathStates[2u * p];
    if (state.w < 0.5)
        return;
    float4 head = bPathHits[2u * p];
    uint geometry = asuint(head.w);
    if (geometry == 0xFFFFFFFFu) {
        bPathStates[2u * p] = float4(state.xyz, 0.0);
        return;
    }
    float3 incoming = normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    float3 throughput = state.xyz;
#ifdef TRACE_SHADOW_CATCHER
    uint catcher = traceCatcherAt(geometry, uTraceSize.z - 1);
#endif

    // The bounce's first two dimensions choose the direction, the third the lobe, the
    // next two the flight through fog (traceSampler.h); the hash's own ranges back them.
    uint dimension = uint(uTraceSize.z) * 2u;
    float u0 = tracePathSample(p, 0u, dimension);
    float u1 = tracePathSample(p, 1u, dimension + 1u);
    float uLobe = tracePathSample(p, 2u, 0x10000u + uint(uTraceSize.z));
    float3 direction;
    float3 origin;
#ifdef TRACE_PATH_VOLUMETRIC
    if (geometry == TRACE_PATH_MEDIUM) {
        direction = traceFogSamplePhase(incoming, uFogAnisotropy, u0, u1);
        origin = head.xyz;
    } else
#endif
    {
        TracePathSurface surface = tracePathLoadSurface(p);
        float3 n, g;
        tracePathHitFrame(p, n, g);
        // A frame about the shading normal.
        float3 t = abs(n.x) > 0.9 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
        t = normalize(cross(t, n));
        float3 b = cross(n, t);
        float3 v = -incoming;
        float3 vl = float3(dot(v, t), dot(v, b), max(dot(v, n), 1e-4));
        vl = normalize(vl);
        float3 fresnel = traceIndirectSchlick(surface.specular, vl.z);
        bool glossy = max(surface.specular.r, max(surface.specular.g, surface.specular.b)) > 0.0;
        float ws = glossy ? traceIndirectLuminance(fresnel) : 0.0;
        float wd = traceIndirectLuminance(surface.diffuse);
        float specularShare = ws + wd > 0.0 ? ws / (ws + wd) : 0.0;
        // The lobe views leave the first surface by their lobe alone, with all the
        // probability; a surface without that lobe ends the path.
        if (uTraceSize.z == 1 && uLightingLobe == 1) {
            specularShare = 0.0;
        } else if (uTraceSize.z == 1 && uLightingLobe == 2) {
            specularShare = 1.0;
            if (!glossy)
                throughput = float3(0.0, 0.0, 0.0);
        }
        float3 diffuse = surface.diffuse;
#ifdef TRACE_SHADOW_CATCHER
        // Its diffuse samples weigh 1: the light they find is the white ground's.
        if (catcher != 0u) {
            // At most half its samples follow the reflection: the others measure the
            // light that its shadows take (a mirror's would be none).
            specularShare = (catcher & TRACE_CATCHER_REFLECTS) != 0u ? min(specularShare, 0.5) : 0.0;
            diffuse = float3(1.0, 1.0, 1.0) * max(1.0 - specularShare, 1e-4);
            if (uLobe < specularShare)
                catcher |= TRACE_CATCHER_REFLECTED;
        }
#endif
        if (uLobe < specularShare) {
            float a = max(surface.roughness * surface.roughness, 1e-3);
            float3 h = traceIndirectVisibleNormal(vl, a, u0, u1);
            float3 l = reflect(-vl, h);
            if (l.z <= 0.0) {
                throughput = float3(0.0, 0.0, 0.0);
            } else {
                float3 f = traceIndirectSchlick(surface.specular, dot(vl, h));
                float g1v = traceIndirectSmithG1(a, vl.z);
                float g2 = g1v * traceIndirectSmithG1(a, l.z);
                throughput *= f * (g2 / max(g1v, 1e-8)) / specularShare;
            }
            direction = normalize(t * l.x + b * l.y + n * l.z);
        } else {
            float r = sqrt(u0);
            float phi = 6.2831853 * u1;
            direction = normalize(t * (r * cos(phi)) + b * (r * sin(phi)) + n * sqrt(max(1.0 - u0, 0.0)));
            throughput *= diffuse / max(1.0 - specularShare, 1e-4);
        }
        // A direction below the surface itself is mirrored back above it.
        float below = dot(direction, g);
        if (below < 1e-4)
            direction = normalize(direction - (below - 1e-4) * 2.0 * g);
        origin = traceRayStart(head.xyz, g);
    }

    float3 position, normal;
    uint next, instance, primitive;
    float2 uv;
    if (!(max(throughput.r, max(throughput.g, throughput.b)) > 0.0)) {
        bPathStates[2u * p] = float4(0.0, 0.0, 0.0, 0.0);
        tracePathStoreMiss(p);
        return;
    }
#ifdef TRACE_SHADOW_CATCHER
    if ((catcher & TRACE_CATCHER_REFLECTED) != 0u) {
        float4 kept = bShadowCatcherSamples[2u * p];
        bShadowCatcherSamples[2u * p] = float4(kept.xyz, float(catcher));
    } else if (catcher != 0u) {
        float sky = traceShadowCatcherLight(tracePathMiss(direction));
        float4 kept = bShadowCatcherSamples[2u * p];
        bool skyShadow = (catcher & TRACE_CATCHER_SKY_SHADOW) != 0u;
        // Without sky shadows the sky lights it in full, and the path has nothing more
        // to find.
        bShadowCatcherSamples[2u * p] = float4(kept.x + (skyShadow ? 0.0 : sky), kept.y, sky, kept.w);
        if (!skyShadow) {
            bPathStates[2u * p] = float4(throughput, 0.0);
            tracePathStoreMiss(p);
            return;
        }
    }
#endif
    bool found = tracePathRay(origin, direction, position, normal, next, instance, primitive, uv);
#ifdef TRACE_PATH_VOLUMETRIC
    float flight;
    float tHit = found ? length(position - origin) : 1e30;
    uint fogDimension = 0x20000u + uint(uTraceSize.z) * 2u;
    float uFlight = tracePathSample(p, 3u, fogDimension);
    float uMix = tracePathSample(p, 4u, fogDimension + 1u);
    if (traceFogFlight(origin, direction, tHit, uFlight, uMix, throughput, flight)) {
        tracePathStoreMedium(p, origin + direction * flight, direction);
        bPathStates[2u * p] = float4(throughput, 1.0);
        tracePathQueueAppend(p);
        return;
    }
#endif
    if (found) {
#ifdef TRACE_SHADOW_CATCHER
        if ((catcher & TRACE_CATCHER_REFLECTED) != 0u)
            bPathStates[2u * p + 1u] = float4(-tracePathSanitize(throughput * tracePathMiss(direction)), 0.0);
#endif
        tracePathStoreHit(p, position, normal, next, instance, primitive, uv, direction);
        bPathStates[2u * p] = float4(throughput, 1.0);
        tracePathQueueAppend(p);
    } else {
#ifdef TRACE_SHADOW_CATCHER
        // Counted unclamped, as its unshadowed part is (a reflection adds nothing).
        if (catcher != 0u) {
            float sky = traceShadowCatcherLight(throughput * tracePathMiss(direction));
            float4 kept = bShadowCatcherSamples[2u * p];
            if ((catcher & TRACE_CATCHER_REFLECTED) == 0u)
                bShadowCatcherSamples[2u * p] = float4(kept.x + sky, kept.yzw);
            bPathStates[2u * p] = float4(throughput, 0.0);
            tracePathStoreMiss(p);
            return;
        }
#endif
        // The sky the first bounce reaches lights the first surface directly.
        float3 sky = tracePathSanitize(throughput * tracePathMiss(direction)) * tracePathSplitWeight(uTraceSize.z <= 1);
        float3 radiance = bPathStates[2u * p + 1u].xyz + sky;
        bPathStates[2u * p + 1u] = float4(radiance, 0.0);
        bPathStates[2u * p] = float4(throughput, 0.0);
        tracePathStoreMiss(p);
    }
}

COMPUTE(64, 1, 1)
{
    uint p;
    if (tracePathQueueEntry(GROUP_ID, GROUP_INDEX, p))
        traceIndirectPath(p);
}
