// A solid colour "uColor" blended over the backing.
#include "layerblend.h"

vec4 uColor;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    OUT_COLOR0 = layerBlend(LAYER_BLEND, layerBacking(p), uColor, layerWeight(p));
}
