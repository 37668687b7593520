// The invert adjustment: the layers below ("tTexture") inverted in the channel's stored
// encoding (an sRGB channel is inverted on its sRGB values, as an image editor inverts
// its bytes), alpha kept, then blended over the backing.
#include "layerblend.h"
#include "layerfetch.h"
#include "layerperceptual.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);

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
#ifdef LAYER_PERCEPTUAL_MATHS
    content.rgb = layerFromSRGB3(vec3(1.0, 1.0, 1.0) - layerToSRGB3(below.rgb));
#else
    content.rgb = vec3(1.0, 1.0, 1.0) - saturate(below.rgb);
#endif
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
