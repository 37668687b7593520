// The hybrid renderer's first diffuse bounce as hit records: from each first hit
// (bHybridFirstHits, laid out as bPathHits) the cosine-sampled direction the indirect
// pass takes first (data/shader/trace/traceHybridIndirect.comp draws the same numbers)
// is traced, and what it meets is stored in this pass's own hit records for the
// materials' traced programs to shade (maps, normal maps, emission). Paths that end
// there store no hit, as do pixels off the frame's checkerboard.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"

USE_BUFFER(float4, bHybridFirstHits);

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    bPathStates[2u * p] = float4(0.0, 0.0, 0.0, 0.0);
    bPathStates[2u * p + 1u] = float4(0.0, 0.0, 0.0, 0.0);
    float4 first = bHybridFirstHits[2u * p];
    // A pixel off this frame's checkerboard traces no diffuse path.
    if (asuint(first.w) == HYBRID_NO_HIT || hybridCheckerSkipped(pixel)) {
        tracePathStoreMiss(p);
        return;
    }
    float4 frame = bHybridFirstHits[2u * p + 1u];
    float3 n = normalize(frame.xyz);
    float3 g = asuint(frame.w) == 0u ? n : tracePathUnpackOct(asuint(frame.w));
    float3 direction = hybridCosineDirection(n, tracePathRandom(p, 0x400u), tracePathRandom(p, 0x401u));
    float3 position, normal;
    uint geometry, instance, primitive;
    float2 uv;
    if (dot(direction, g) <= 0.0 ||
        !tracePathRay(hybridOffset(first.xyz, g), direction, position, normal, geometry, instance, primitive, uv)) {
        tracePathStoreMiss(p);
        return;
    }
    bPathStates[2u * p] = float4(1.0, 1.0, 1.0, 1.0);
    tracePathStoreHit(p, position, normal, geometry, instance, primitive, uv, direction);
}
