// "Write Transmission Reservoir": below Full Quality, the light that the first hits
// letting light through pass on along their bent rays (their transmission samples,
// kept by the refraction rays of the pixels on the frame's checkerboard:
// traceHybridRefraction.comp) into uTransmission, labelled with the sub-mesh the pixel's
// first hit is (its geometry index + 1, as the kept texture's label), where the copy
// (hybridRadianceCopy.comp) then adds the share their faces reflect. A pixel on the
// checkerboard takes its own sample's light. One off it resamples its traced 3 x 3
// neighbours' samples on the same sub-mesh (those facing as it does when there are any,
// as the refraction's resolve prefers them): one drawn in proportion to the luminance
// of its light, weighted by the sum of the candidates' luminances over their count and
// the drawn one's, so that over the draws the pixel takes the neighbours' mean light.
// A pixel with no such neighbour (a lone pixel of its sub-mesh) holds nothing. The
// caller clears the target first, so pixels whose first hit lets no light through hold
// nothing either.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"
#include "data/shader/scene/raytracing/hybrid/hybridCheckerboard.h"

USE_LOADSTORE_TEXTURE2D(float, uTransmission, 10);
// The transmission samples (hybridFrame.h: hybridTransmissionRecord) in the GI samples'
// form (w 0 none, else traced), then their light and the packed normal of where the
// path ended.
USE_BUFFER(float4, bHybridTransmissionRead);
int2 uLowResSize;
int uTransmissionMode;
int uTransmissionPass;
int uTransmissionSeed;

bool hybridTransmits(uint p)
{
    return asuint(bPathHits[2u * p].w) != HYBRID_NO_HIT && tracePathHalves(bPathSurface[2u * p + 1u].y).y == 2.0;
}

// Candidates streamed through a reservoir by the luminance of their light.
struct HybridTransmissionReservoir {
    float3 light;
    float chosen, sum, count;
};

void hybridTransmissionAdd(inout HybridTransmissionReservoir r, float3 light, float u)
{
    float target = hybridLuminance(light);
    r.count += 1.0;
    r.sum += target;
    if (target > 0.0 && u * r.sum < target) {
        r.light = light;
        r.chosen = target;
    }
}

float3 hybridTransmissionLight(HybridTransmissionReservoir r)
{
    return r.chosen > 0.0 ? r.light * (r.sum / (r.count * r.chosen)) : float3(0.0, 0.0, 0.0);
}

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uLowResSize.x || int(pixel.y) >= uLowResSize.y || uTransmissionMode < 0 ||
        uTransmissionPass != 3)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    if (!hybridTransmits(p))
        return;
    uint geometry = asuint(bPathHits[2u * p].w);
    float label = float(min(geometry, 2047u) + 1u);
    if (!hybridCheckerSkipped(pixel)) {
        uint t = hybridTransmissionRecord(p);
        if (bHybridTransmissionRead[t].w > 0.5)
            uTransmission[pixel] = float4(tracePathSanitize(max(bHybridTransmissionRead[t + 1u].rgb, 0.0)), label);
        return;
    }
    float3 n = normalize(bPathHits[2u * p + 1u].xyz + float3(0.0, 0.0, 1e-12));
    HybridTransmissionReservoir same, any;
    same.light = any.light = float3(0.0, 0.0, 0.0);
    same.chosen = same.sum = same.count = 0.0;
    any.chosen = any.sum = any.count = 0.0;
    uint k = 0u;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            int2 q = int2(pixel) + int2(x, y);
            if ((x == 0 && y == 0) || q.x < 0 || q.y < 0 || q.x >= uTraceSize.x || q.y >= uTraceSize.y ||
                hybridCheckerSkipped(uint2(q)))
                continue;
            uint o = uint(q.y) * uint(uTraceSize.x) + uint(q.x);
            uint t = hybridTransmissionRecord(o);
            if (asuint(bPathHits[2u * o].w) != geometry || bHybridTransmissionRead[t].w < 0.5)
                continue;
            float3 light = max(bHybridTransmissionRead[t + 1u].rgb, float3(0.0, 0.0, 0.0));
            float3 m = normalize(bPathHits[2u * o + 1u].xyz + float3(0.0, 0.0, 1e-12));
            uint dimension = 0x7A0u + 2u * k + 16u * (uint(uTransmissionSeed) & 1u);
            hybridTransmissionAdd(any, light, tracePathRandom(p, dimension));
            if (dot(n, m) > 0.9)
                hybridTransmissionAdd(same, light, tracePathRandom(p, dimension + 1u));
            ++k;
        }
    HybridTransmissionReservoir r = same.count > 0.0 ? same : any;
    if (r.count > 0.0)
        uTransmission[pixel] = float4(tracePathSanitize(hybridTransmissionLight(r)), label);
}
