// The second step of the dirt and scratch generators: the raw mask m of the first step
// ("tMask": the scratch attachment of the tile's size, or its blur when the processor
// blurs, uBlurOrSharp 0) shaped by the generator's processor before the ramp, then
// blended into the layer with the layer's blend stage (effectgenerator.h):
//   m' = m + s (m - M) when sharpening (M the mean at the processor's eight offsets),
//   v = saturate((m' intensity - centre) contrast + centre), 1 - v when inverted,
//   out = blend(ramp(v))
// The processor's intensity, contrast and invert stay at 1, 1 and off for these two
// generators: their own settings shaped the mask in the first step.
#define GEN_NO_SUFFIX
#define GEN_MAP tMask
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
