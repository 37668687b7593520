// Primary rays against the scene inside the hair's screen area: the hit's view depth
// (0 where nothing was hit), with "PrepassGBuffer" the hit's normal and texture
// coordinates, with "PrepassMotionVector" its screen motion. The trace back end's
// defines pick the trace code (data/shader/mat/matTrace.h); the rays are only traced
// where the depth write can use them.

#include "data/shader/mat/matTrace.h"

int uPerspective;
int uDitherSeed;
int2 uScreenSize;
float2 uInvScreenSize;
float4x4 uView;
float4x4 uInvView;
float4x4 uInvProjection;

USE_LOADSTORE_TEXTURE2D(float, tViewDepthOut, 0);
#ifdef PrepassGBuffer
USE_LOADSTORE_TEXTURE2D(float, tGBuffer0Out, 1);
USE_LOADSTORE_TEXTURE2D(float, tGBuffer1Out, 2);
#endif
#ifdef PrepassMotionVector
float4 uMotionJitter;
float4x4 uCurrentViewProjection;
float4x4 uPreviousViewProjection;
#ifdef PrepassGBuffer
USE_LOADSTORE_TEXTURE2D(float, tMotionOut, 3);
#else
USE_LOADSTORE_TEXTURE2D(float, tMotionOut, 1);
#endif
#endif

// A per-pixel offset inside the pixel, so that accumulated frames cover thin strands.
float2 hairDither(uint2 pixel)
{
    uint h = (pixel.x * 73856093u) ^ (pixel.y * 19349663u) ^ (uint)uDitherSeed;
    h ^= h >> 13u;
    h *= 0x5bd1e995u;
    h ^= h >> 15u;
    return float2(float(h & 0xffffu), float(h >> 16u)) / 65536.0;
}

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (pixel.x >= (uint)uScreenSize.x || pixel.y >= (uint)uScreenSize.y)
        return;
    // Row 0 of the target is the top of the view (clip y up).
    float2 sub = hairDither(pixel);
    float2 ndc = float2((float(pixel.x) + sub.x) * uInvScreenSize.x * 2.0 - 1.0,
                        1.0 - (float(pixel.y) + sub.y) * uInvScreenSize.y * 2.0);
    float4 nearView = mul(uInvProjection, float4(ndc, 0.0, 1.0));
    float4 farView = mul(uInvProjection, float4(ndc, 0.5, 1.0));
    nearView.xyz /= nearView.w;
    farView.xyz /= farView.w;
    float3 originView = uPerspective != 0 ? float3(0.0, 0.0, 0.0) : nearView.xyz;
    float3 dirView = normalize(farView.xyz - originView);

    MatRay ray;
    ray.origin = mul(uInvView, float4(originView, 1.0)).xyz;
    ray.direction = normalize(mul(uInvView, float4(dirView, 0.0)).xyz);
    ray.tMin = 0.0;
    ray.tMax = 1e30;
    MatHit hit;
    float viewDepth = 0.0;
    if (matTraceRay(ray, hit))
        viewDepth = max(-mul(uView, float4(hit.position, 1.0)).z, 1e-6);
    imageStore(tViewDepthOut, pixel, float4(viewDepth, 0.0, 0.0, 0.0));
#ifdef PrepassGBuffer
    float3 n = normalize(mul(uView, float4(hit.normal, 0.0)).xyz);
    imageStore(tGBuffer0Out, pixel, float4(n * 0.5 + 0.5, 0.0));
    imageStore(tGBuffer1Out, pixel, hit.texCoord);
#endif
#ifdef PrepassMotionVector
    float2 motion = float2(0.0, 0.0);
    if (viewDepth > 0.0) {
        float4 current = mul(uCurrentViewProjection, float4(hit.position, 1.0));
        float4 previous = mul(uPreviousViewProjection, float4(hit.position, 1.0));
        motion = current.xy / current.w - previous.xy / previous.w - uMotionJitter.xy;
    }
    imageStore(tMotionOut, pixel, float4(motion, 0.0, 0.0));
#endif
}
