// Starts the path tracer's paths from hits the bake handed over (bPathHits, as the
// camera pass writes them): a texel with a hit starts a path of throughput 1 and no
// radiance, one without stays empty. The baked point is seen straight along its normal
// (the direction a lighting map's specular light leaves towards). With uBakeAttributes
// the bake also handed the hits' texture coordinates and tangents (bPathAttribs, copied
// in before this pass); without them the hits lie at texture coordinate 0 with no
// tangent. Each hit gets its sub-mesh's albedo as its surface, as a camera hit does,
// until its material's program shades it from those attributes.
#include "data/shader/trace/tracePath.h"

int uBakeAttributes;

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float4 head = bPathHits[2u * p];
    uint geometry = asuint(head.w);
    bool hit = geometry != 0xFFFFFFFFu;
    bPathStates[2u * p] = float4(1.0, 1.0, 1.0, hit ? 1.0 : 0.0);
    bPathStates[2u * p + 1u] = float4(0.0, 0.0, 0.0, 0.0);
    if (!hit)
        return;
    float3 n = bPathHits[2u * p + 1u].xyz;
    if (uBakeAttributes == 0)
        bPathAttribs[2u * p] = float4(0.0, 0.0, 0.0, 1.0);
    bPathAttribs[2u * p + 1u] = float4(-normalize(n + float3(0.0, 0.0, 1e-12)), 0.0);
    float3 albedo = geometry < uint(uSurfaceCount) ? bSurfaces[2u * geometry].rgb : float3(0.8, 0.8, 0.8);
    tracePathStoreSurface(p, albedo, 1.0, float3(0.0, 0.0, 0.0), 1.0, float3(0.0, 0.0, 0.0));
}
