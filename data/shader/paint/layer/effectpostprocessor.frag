// The second step of the dirt and scratch generators: the ramp-mapped mask of the
// first step ("tMask", a scratch attachment of the tile's size) blended into the layer
// with the layer's blend stage.
#include "layerblend.h"
#include "layerfetch.h"

USE_TEXTURE2D_NOSAMPLER(tMask);

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), layerFetch(tMask, vTexCoord), layerWeight(p)));
}
