// A material's single-value channel over the tile, from its paint pass: component
// uComponent of "tSurface" (0 roughness, 1 reflectance luminance, 2 occlusion, 3 emission
// strength), taken as 1 - value when uInvert (gloss from roughness), as a grey value
// whose alpha is the paint's coverage ("tCoverage" alpha), blended over the backing.
#include "layerblend.h"
#include "layerfetch.h"

USE_TEXTURE2D_NOSAMPLER(tSurface);
USE_TEXTURE2D_NOSAMPLER(tCoverage);

int uComponent;
int uInvert;

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec4 s = layerFetch(tSurface, vTexCoord);
    float v = uComponent == 0 ? s.r : (uComponent == 1 ? s.g : (uComponent == 2 ? s.b : s.a));
    if (uInvert != 0)
        v = 1.0 - v;
    vec4 content = vec4(v, v, v, layerFetch(tCoverage, vTexCoord).a);
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
