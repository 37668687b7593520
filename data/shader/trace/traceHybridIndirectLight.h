// "Indirect Light Ray": the lights at each bounce hit the materials shaded, one step a
// bounce between its shading ("Secondary hit") and the rays on from it. The bounce
// records (traceHybridBounce.comp's, shaded by matHybridIndirect.comp) hold the hits;
// every light's shadow ray is traced from each and the light the surface sends back
// (its albedo times what arrives, and what its GGX lobe reflects towards the ray it was
// met by) joins its emission in the record. The indirect pass
// (traceHybridIndirect.comp) reads a mapped bounce's emission as all the light the
// surface sends, and the bounce pass that goes on from it keeps the record as it stands
// (weighted by what the way there let through). A surface whose light scatters beneath
// it is left alone: the indirect pass takes in the light around it by its probes and
// lights it itself where no probe finds the surface.
// With uPathQueueMode 1 a pass over every pixel queues the hits to light at the shadow
// rays' word (hybridRayQueue.h); with 2 the queued hits are lit, one a thread.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#define HYBRID_SHADOW_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"
#include "data/shader/trace/traceHybridLights.h"

int uPathQueueMode;

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (uPathQueueMode == 2) {
        uint queued;
        if (!hybridQueuedShadowRay(GROUP_ID, GROUP_INDEX, queued))
            return;
        pixel = uint2(queued % uint(max(uTraceSize.x, 1)), queued / uint(max(uTraceSize.x, 1)));
    }
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float4 head = bPathHits[2u * p];
    uint4 sent = bPathSurface[2u * p + 1u];
    if (asuint(head.w) == HYBRID_NO_HIT || uLightCountTotal <= 0 || tracePathHalves(sent.y).y == 1.0)
        return;
    if (uPathQueueMode == 1) {
        hybridQueueShadowRay(p);
        return;
    }
    // The normals as the indirect pass forms them: the shading normal on the geometric
    // normal's side.
    float4 frame = bPathHits[2u * p + 1u];
    float3 shading = normalize(frame.xyz + float3(0.0, 0.0, 1e-12));
    float3 normal = asuint(frame.w) == 0u ? shading : tracePathUnpackOct(asuint(frame.w));
    if (dot(shading, normal) < 0.0)
        shading = -shading;
    uint4 words = bPathSurface[2u * p];
    float3 albedo = float3(tracePathHalves(words.x), tracePathHalves(words.y).x);
    float3 f0 = float3(tracePathHalves(words.z), tracePathHalves(words.w).x);
    float roughness = tracePathHalves(words.y).y;
    // The way the ray came (its last straight part, beyond any glass it went through).
    float3 v = -normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    float3 reflected;
    float3 arriving = hybridLightsAt(head.xyz, shading, normal, v, f0, roughness, reflected);
    float2 rg = tracePathHalves(sent.x), bk = tracePathHalves(sent.y);
    float3 emission = float3(rg, bk.x);
    float3 light = emission + albedo * arriving + reflected;
    // Clamped where the path's sum is (the indirect pass's end), not here; halves, as
    // the materials keep emission.
    light = clamp(all(isfinite(light)) ? light : emission, 0.0, 65000.0);
    bPathSurface[2u * p + 1u] = uint4(tracePathHalf2(light.r, light.g), tracePathHalf2(light.b, bk.y), sent.zw);
}
