// A texture's content ("tTexture", point-sampled under the pixel) blended over the
// backing.
#include "layerblend.h"
#include "layerfetch.h"

USE_TEXTURE2D_NOSAMPLER(tTexture);

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    OUT_COLOR0 = layerBlend(LAYER_BLEND, layerBacking(p), layerFetch(tTexture, vTexCoord), layerWeight(p));
}
