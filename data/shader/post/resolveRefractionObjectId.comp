// "Resolve Refraction Object ID": after the refraction rays (and below Full Quality
// their resolve), each pixel's refracted light (uRefractionTemp,
// traceHybridRefraction.comp and checkerboardResolve.comp) is labelled with the sub-mesh it belongs to: the first
// hit's geometry index + 1 in alpha where the first hit lets light through and the
// pixel holds light this frame (traced or resolved), else 0. So the label follows the
// object the camera sees, not a neighbour's, down to its silhouette, and what earlier
// frames left at pixels that hold no such surface now is never read (the filter and
// the composite take a pixel's light only under its own first hit's label,
// hybridRefracted.h).
// Labels are exact half floats up to 2048; later sub-meshes share the label 2048, which
// no first hit's index matches.
#include "data/shader/scene/raytracing/hybrid/hybridFrame.h"

USE_LOADSTORE_TEXTURE2D(float, uRefractionTemp, 10);

float hybridRefractionLabel(uint geometry) { return float(min(geometry, 2047u) + 1u); }

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    uint geometry = asuint(bPathHits[2u * p].w);
    float4 seen = uRefractionTemp[pixel];
    bool refracts = geometry != HYBRID_NO_HIT && tracePathHalves(bPathSurface[2u * p + 1u].y).y == 2.0;
    uRefractionTemp[pixel] = refracts && seen.a > 0.5 ? float4(seen.rgb, hybridRefractionLabel(geometry))
                                                       : float4(0.0, 0.0, 0.0, 0.0);
}
