// The thickness generator: the project's thickness map, shaped and mapped (effectgenerator.h):
//   value = ramp(v(m)), m the map's first component under the texel.
#define GEN_SUFFIX THICC
#include "effectgenerator.h"

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    float v = generatorShape(generatorMapValue(vTexCoord));
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), mappedGradient(v), layerWeight(p)));
}
