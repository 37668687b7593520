// The temporal filter's guides of this frame's set (hybridFilter.h): each first hit's
// view depth, shading normal and surface key (hybridFilter.h: with HAS_REFRACTION it
// marks the hits that let light through), from the hit records. The next frame reads them as the
// previous set to tell whether a reprojected pixel still shows the same surface.
#include "data/shader/scene/raytracing/hybrid/hybridRadiance.h"
#include "data/shader/scene/raytracing/hybrid/hybridFilter.h"

float4 uCameraOrigin;   // eye (perspective) or view centre (orthographic)
float4 uCameraForward;  // viewing direction

USE_LOADSTORE_TEXTURE2D(float, uGuideDepthOut, 5);
USE_LOADSTORE_TEXTURE2D(float, uGuideNormalOut, 6);
USE_LOADSTORE_TEXTURE2D(float, uGuideGeometryOut, 7);

COMPUTE(8, 8, 1)
{
    int2 pixel = int2(DISPATCH_THREAD_ID.xy);
    if (pixel.x >= uTraceSize.x || pixel.y >= uTraceSize.y)
        return;
    uint p = uint(pixel.y) * uint(uTraceSize.x) + uint(pixel.x);
    bool hit = hybridIsHit(p);
    float depth = hit ? dot(bPathHits[2u * p].xyz - uCameraOrigin.xyz, normalize(uCameraForward.xyz)) : 1e30;
    float3 n = bPathHits[2u * p + 1u].xyz;
    float len = length(n);
    uGuideDepthOut[pixel] = float4(depth, 0.0, 0.0, 0.0);
    uGuideNormalOut[pixel] = hit && len > 0.0 ? hybridFilterNormalGuide(n / len, depth) : float4(0.0, 0.0, 0.0, 0.0);
    uGuideGeometryOut[pixel] = float4(depth, hit ? float(hybridFilterSurfaceKey(p)) : -1.0, 0.0, 0.0);
}
