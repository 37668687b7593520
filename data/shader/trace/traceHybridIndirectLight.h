// "Indirect Light Ray": the lights at each bounce hit the materials shaded, one step a
// bounce between its shading ("Secondary hit") and the rays on from it. The bounce
// records (traceHybridBounce.comp's, shaded by matHybridIndirect.comp) hold the hits;
// every light's shadow ray is traced from each and the light the surface sends back
// (its albedo times what arrives, and what its GGX lobe reflects towards the ray it was
// met by) joins its emission in the record (hybridBounceSend). The indirect pass
// (traceHybridIndirect.comp) reads a mapped bounce's emission as all the light the
// surface sends, and the bounce pass that goes on from it keeps the record as it stands
// (weighted by what the way there let through).
// With uPathQueueMode 1 a pass over every pixel queues the hits to light at the shadow
// rays' word (hybridRayQueue.h); a surface whose light scatters beneath it goes to the
// subsurface probes' queue instead ("SSS Ray", traceHybridSSS.comp with uBounceHits),
// where uBounceSubsurface is set (else the indirect pass lights it). With 2 the queued
// hits are lit, one a thread.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#define HYBRID_SHADOW_QUEUE
#define HYBRID_SUBSURFACE_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"
#include "data/shader/trace/traceHybridLights.h"

int uPathQueueMode;
int uBounceSubsurface;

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
    bool scatters = tracePathHalves(bPathSurface[2u * p + 1u].y).y == 1.0;
    if (asuint(head.w) == HYBRID_NO_HIT || uLightCountTotal <= 0)
        return;
    if (uPathQueueMode == 1) {
        if (!scatters)
            hybridQueueShadowRay(p);
        else if (uBounceSubsurface != 0)
            hybridQueueSubsurface(p);
        return;
    }
    float3 shading, normal;
    hybridBounceNormals(p, shading, normal);
    uint4 words = bPathSurface[2u * p];
    float3 f0 = float3(tracePathHalves(words.z), tracePathHalves(words.w).x);
    float roughness = tracePathHalves(words.y).y;
    // The way the ray came (its last straight part, beyond any glass it went through).
    float3 v = -normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    float3 reflected;
    float3 arriving = hybridLightsAt(head.xyz, shading, normal, v, f0, roughness, reflected);
    hybridBounceSend(p, hybridBounceAlbedo(p) * arriving + reflected);
}
