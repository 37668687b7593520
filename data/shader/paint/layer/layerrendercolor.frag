// A solid colour "uColor" blended over the backing. A two-component output takes the
// colour as it stores one: (value, alpha).
#include "layerblend.h"

vec4 uColor;

#ifdef RASTER_IN_PLACE
// Fragments a mesh composite's depth test rejects must not store.
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), layerStoredToColor(uColor), layerWeight(p)));
}
