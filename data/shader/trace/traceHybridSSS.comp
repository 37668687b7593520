// "SSS Ray": the first hits whose surface scatters light beneath it (kind 1 of the
// surface record, data/shader/trace/tracePath.h) take their diffuse direct light from
// the points around them where it enters. "Spatial" (spatialResampling.comp) queued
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
// With uSubsurfaceReservoirs the probes are candidates of a reservoir a colour channel
// (hybridSubsurface.h): one is kept by resampled importance (its weight the channel's
// light over its density) and the reservoirs go to "SSS Temporal"
// (sssTemporalResampling.comp), which lights the pixel. Only with the reservoirs do the
// probes go on the checkerboard (uCheckerboard; 0 without them): the resolve fills the
// half left out from its neighbours' reservoirs.
// With uBounceHits the pass is a bounce's "SSS Ray" instead: the bounce hits the
// materials shaded (the bounce records) whose light scatters beneath them, queued after
// the shading (traceHybridIndirectLight.h), take in the light around them by two probes,
// numbers of their bounce (uBounceIndex), as the indirect pass took it before: at their
// albedo into their records' emission (hybridBounceSend), where the indirect pass
// (traceHybridIndirect.comp) reads it. A surface that scatters nothing after all is lit
// by its lights.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/spatialhash/spatialhash.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
USE_LOADSTORE_BUFFER(float4, bHybridSubsurface, 7);
USE_LOADSTORE_BUFFER(float4, bHybridSSSReservoirs, 9);
int uSubsurfaceReservoirs;
int uBounceHits;
int uBounceIndex;
#define HYBRID_SSS_RESERVOIRS_WRITE
#include "data/shader/scene/raytracing/hybrid/hybridSubsurface.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"
#define HYBRID_SUBSURFACE_QUEUE
#include "data/shader/scene/raytracing/hybrid/hybridRayQueue.h"
#include "data/shader/trace/traceHybridLights.h"

// The bounce hit of pixel p (see the top).
void hybridSSSBounce(uint p)
{
    float4 head = bPathHits[2u * p];
    if (asuint(head.w) == HYBRID_NO_HIT)
        return;
    float3 shading, normal;
    hybridBounceNormals(p, shading, normal);
    HybridSSSHit h;
    float3 arriving, reflected;
    if (hybridSSSHitOf(head.xyz, shading, normal, asuint(head.w), bPathSurface[2u * p + 1u].zw, h)) {
        arriving = hybridSSSBounceLight(h, p, 0x800u + 8u * uint(max(uBounceIndex, 0)));
    } else {
        float3 v = -normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
        arriving = hybridLightsAt(head.xyz, shading, normal, v, float3(0.0, 0.0, 0.0), 1.0, reflected);
    }
    hybridBounceSend(p, hybridBounceAlbedo(p) * arriving);
}

COMPUTE(64, 1, 1)
{
    uint p;
    if (!hybridQueuedSubsurface(GROUP_ID, GROUP_INDEX, p) || p >= uint(uTraceSize.x * uTraceSize.y))
        return;
    if (uBounceHits != 0) {
        hybridSSSBounce(p);
        return;
    }
    HybridSSSHit h;
    // Below Full Quality (with reservoirs) half the pixels probe, the other half each
    // next frame; "Resolve SSS Checkerboard Reservoir" (reservoirResolveSSSCheckerboard.comp)
    // gives the others their traced neighbours' reservoirs.
    uint2 pixel = uint2(p % uint(uTraceSize.x), p / uint(uTraceSize.x));
    if (!hybridSSSHitAt(p, h) || hybridCheckerSkipped(pixel)) {
        for (uint c = 0u; c < 3u; ++c)
            hybridSSSStore(p, c, hybridSSSEmpty());
        return;
    }
    HybridSSSReservoir reservoir[3];
    float3 gathered;
    hybridSSSGather(h, p, reservoir, gathered);
    if (uSubsurfaceReservoirs != 0) {
        for (uint c = 0u; c < 3u; ++c)
            hybridSSSStore(p, c, reservoir[c]);
        return;
    }
    hybridSSSReplace(p, bHybridSubsurface[p], gathered);
}
