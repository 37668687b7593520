// The invert adjustment: the layers below ("tTexture") inverted in the channel's stored
// encoding (an sRGB channel is inverted on its sRGB values, as an image editor inverts
// its bytes), alpha kept, then blended over the backing.
#include "layerblend.h"
#include "layerfetch.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);

float effectInvertToSRGB(float c)
{
    c = saturate(c);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}

float effectInvertFromSRGB(float c)
{
    c = saturate(c);
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec4 below = layerStoredToColor(layerFetch(tTexture, vTexCoord));
    vec4 content = below;
#ifdef LAYER_OUTPUT_SRGB
    content.r = effectInvertFromSRGB(1.0 - effectInvertToSRGB(below.r));
    content.g = effectInvertFromSRGB(1.0 - effectInvertToSRGB(below.g));
    content.b = effectInvertFromSRGB(1.0 - effectInvertToSRGB(below.b));
#else
    content.rgb = vec3(1.0, 1.0, 1.0) - saturate(below.rgb);
#endif
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
