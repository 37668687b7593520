// "SSS/Refraction copy": the refracted light kept aside below Full Quality (tInput: rgb
// the light, alpha the label of the sub-mesh it belongs to, resolveRefractionObjectId.comp)
// joins each first hit's reflected light (hybridFrame.h: bHybridLighting[4p + 2]) where
// the label is the first hit's own. With TEXTURECOORD_SCALE the input is read at the
// pixel scaled by uTexCoordScale (an input made at another size than the frame's).
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"

USE_LOADSTORE_BUFFER(float4, bHybridLighting, 5);
USE_TEXTURE2D_NOSAMPLER(tInput);
#ifdef TEXTURECOORD_SCALE
float2 uTexCoordScale;
#endif

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    uint geometry = asuint(bPathHits[2u * p].w);
    if (geometry == HYBRID_NO_HIT)
        return;
#ifdef TEXTURECOORD_SCALE
    int2 at = int2((float2(pixel) + 0.5) * uTexCoordScale);
#else
    int2 at = int2(pixel);
#endif
    float4 seen = tInput.Load(int3(at, 0));
    if (seen.a != float(min(geometry, 2047u) + 1u))
        return;
    float4 reflected = bHybridLighting[4u * p + 2u];
    bHybridLighting[4u * p + 2u] = float4(reflected.rgb + tracePathSanitize(seen.rgb), reflected.w);
}
