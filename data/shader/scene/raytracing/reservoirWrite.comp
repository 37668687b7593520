// "Write Reservoir" with SPLIT_DIFFUSE_GI: the half-resolution bounce light (the
// temporal result's, hybridGITemporalHalf.h, or in the lighting views the downsample's
// mean, reservoirDownsample.comp; both laid out as hybridHalfReservoir.h) into layer
// uGILayer of the frame's radiance, the temporal filter's input at reduced resolution. A texel whose block held no pixel of its
// representative's surface (the traced pixels of a checkerboarded frame all lay on
// another) takes the mean of the texels around it on the same surface, weighted by the
// pixels each holds. Writes (illumination, 1) where it has light, (0, 0, 0, 0) where its
// representative sees the sky or no texel around it shows its surface: there the
// upsample keeps the pixels' own light.
#include "data/shader/scene/raytracing/hybrid/hybridLowResGI.h"

USE_TYPEDTEXTURE2DARRAY_NOSAMPLER(uint, tDownsample0);
USE_TEXTURE2DARRAY_NOSAMPLER(tDownsample1);
USE_LOADSTORE_TEXTURE2DARRAY(float, uRadianceOut, 5);
int2 uLowResSize;
int uGILayer;

COMPUTE(8, 8, 1)
{
    int2 texel = int2(DISPATCH_THREAD_ID.xy);
    if (texel.x >= uLowResSize.x || texel.y >= uLowResSize.y)
        return;
    uint4 rep = tDownsample0.Load(int4(texel, 0, 0));
    float4 light = tDownsample1.Load(int4(texel, 0, 0));
    float4 result = float4(0.0, 0.0, 0.0, 0.0);
    if (rep.y != HYBRID_NO_HIT) {
        if (light.a > 0.0) {
            result = float4(light.rgb, 1.0);
        } else {
            float3 n = normalize(bPathHits[2u * rep.x + 1u].xyz + float3(0.0, 0.0, 1e-12));
            float3 sum = float3(0.0, 0.0, 0.0);
            float count = 0.0;
            for (int y = -1; y <= 1; ++y)
                for (int x = -1; x <= 1; ++x) {
                    int2 q = texel + int2(x, y);
                    if ((x == 0 && y == 0) || q.x < 0 || q.y < 0 || q.x >= uLowResSize.x || q.y >= uLowResSize.y)
                        continue;
                    uint4 other = tDownsample0.Load(int4(q, 0, 0));
                    float4 l = tDownsample1.Load(int4(q, 0, 0));
                    if (l.a > 0.0 && hybridSameSurfaceAs(other.x, rep.y, n)) {
                        sum += l.rgb * l.a;
                        count += l.a;
                    }
                }
            if (count > 0.0)
                result = float4(sum / count, 1.0);
        }
    }
    if (any(isnan(result)) || any(isinf(result)))
        result = float4(0.0, 0.0, 0.0, 0.0);
    uRadianceOut[int3(texel, uGILayer)] = result;
}
