// The hybrid renderer's checkerboarded diffuse paths and reflection rays, resolved: a
// pixel off the frame's checkerboard (hybridCheckerboard.h) takes the indirect light
// (and the first bounce's light) and the reflected light of its four edge neighbours,
// which are all on it, where they see the same
// surface (same sub-mesh, normals within about 25 degrees); with none on the same
// surface, those of any neighbour that hit; else none. Traced pixels are only read, so
// the resolve works in place.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y || !hybridCheckerSkipped(pixel))
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    float4 hit = bPathHits[2u * p];
    if (asuint(hit.w) == HYBRID_NO_HIT)
        return;
    float3 n = normalize(bPathHits[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    const int2 kSteps[4] = {int2(-1, 0), int2(1, 0), int2(0, -1), int2(0, 1)};
    float3 same = float3(0.0, 0.0, 0.0), sameStraight = same, any = same, anyStraight = same;
    float3 sameReflected = same, anyReflected = same;
    float sameCount = 0.0, anyCount = 0.0;
    for (int i = 0; i < 4; ++i) {
        int2 q = int2(pixel) + kSteps[i];
        if (q.x < 0 || q.y < 0 || q.x >= uTraceSize.x || q.y >= uTraceSize.y)
            continue;
        uint k = uint(q.y) * uint(uTraceSize.x) + uint(q.x);
        float4 other = bPathHits[2u * k];
        if (asuint(other.w) == HYBRID_NO_HIT)
            continue;
        float3 indirect = bHybridLighting[4u * k + 1u].rgb;
        float3 straight = bHybridLighting[4u * k + 3u].yzw;
        float3 reflected = bHybridLighting[4u * k + 2u].rgb;
        any += indirect;
        anyStraight += straight;
        anyReflected += reflected;
        anyCount += 1.0;
        float3 m = normalize(bPathHits[2u * k + 1u].xyz + float3(0.0, 0.0, 1e-12));
        if (asuint(other.w) == asuint(hit.w) && dot(n, m) > 0.9) {
            same += indirect;
            sameStraight += straight;
            sameReflected += reflected;
            sameCount += 1.0;
        }
    }
    float3 indirect = float3(0.0, 0.0, 0.0), straight = indirect, reflected = indirect;
    if (sameCount > 0.0) {
        indirect = same / sameCount;
        straight = sameStraight / sameCount;
        reflected = sameReflected / sameCount;
    } else if (anyCount > 0.0) {
        indirect = any / anyCount;
        straight = anyStraight / anyCount;
        reflected = anyReflected / anyCount;
    }
    bHybridLighting[4u * p + 1u] = float4(indirect, 0.0);
    bHybridLighting[4u * p + 2u] = float4(reflected, 0.0);
    float keep = bHybridLighting[4u * p + 3u].x;
    bHybridLighting[4u * p + 3u] = float4(keep, straight);
}
