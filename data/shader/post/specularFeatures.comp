// "Specular Hit Features": what each first hit's reflection ray of this frame met
// (traceHybridIndirect.comp's reflected step: bHybridSpecularSampleRead[2p] the point,
// w 1, or the sky's direction, w 2, or nothing, w 0), as the reflections' filter reads
// it (slot 10, RG32F):
//   x  the hit distance from the first hit to the point; 1e6 where the ray left the
//      scene; 0 where the pixel reflects nothing
//   y  the cosine between the ray and the camera ray mirrored about the shading normal:
//      1 for a mirror, lower the wider the lobe the ray was drawn from
// Below Full Quality (uCheckerboard) the pixels off the checkerboard traced no
// reflection this frame: they take the nearer of their left and right neighbours (on the
// checkerboard) on the same sub-mesh.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"

USE_BUFFER(float4, bHybridSpecularSampleRead);
USE_LOADSTORE_TEXTURE2D(float, uFeatures, 10);
float2 uInverseSize;

#define HYBRID_SKY_DISTANCE 1e6

float2 hybridSpecularFeature(uint p)
{
    float4 hit = bPathHits[2u * p];
    float4 sample = bHybridSpecularSampleRead[2u * p];
    if (asuint(hit.w) == HYBRID_NO_HIT || sample.w < 0.5)
        return float2(0.0, 0.0);
    float3 n = normalize(bPathHits[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    float3 view = normalize(bPathAttribs[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    float3 mirror = reflect(view, dot(n, view) < 0.0 ? n : -n);
    float distance = HYBRID_SKY_DISTANCE;
    float3 direction = sample.xyz;
    if (sample.w < 1.5) {
        float3 d = sample.xyz - hit.xyz;
        distance = length(d);
        direction = d / max(distance, 1e-12);
    }
    return float2(distance, dot(normalize(direction + float3(0.0, 0.0, 1e-12)), mirror));
}

COMPUTE(8, 8, 1)
{
    int2 pixel = int2(DISPATCH_THREAD_ID.xy);
    if (pixel.x >= uTraceSize.x || pixel.y >= uTraceSize.y)
        return;
    uint p = uint(pixel.y) * uint(uTraceSize.x) + uint(pixel.x);
    float2 feature = float2(0.0, 0.0);
    if (!hybridCheckerSkipped(uint2(pixel))) {
        feature = hybridSpecularFeature(p);
    } else if (asuint(bPathHits[2u * p].w) != HYBRID_NO_HIT) {
        float best = 1e30;
        for (int side = -1; side <= 1; side += 2) {
            int2 q = pixel + int2(side, 0);
            if (q.x < 0 || q.x >= uTraceSize.x)
                continue;
            uint k = uint(q.y) * uint(uTraceSize.x) + uint(q.x);
            if (bPathHits[2u * k].w != bPathHits[2u * p].w)
                continue;
            float2 other = hybridSpecularFeature(k);
            if (other.x > 0.0 && other.x < best) {
                best = other.x;
                feature = other;
            }
        }
    }
    uFeatures[pixel] = float4(feature, 0.0, 0.0);
}
