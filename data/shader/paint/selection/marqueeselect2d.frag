// Selects the texels whose tile coordinate lies inside the marquee (uRect, in tile
// coordinates); the feather is measured in texels of the buffer (uSize).
#include "marqueeshape.h"

vec4 uRect;
int2 uSize;
int uFeather;
float uEllipse;

BEGIN_PARAMS
    INPUT0(vec2, vUV)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float v = marqueeCoverage(vUV, uRect, vec2((float)uSize.x, (float)uSize.y), (float)uFeather, uEllipse);
    OUT_COLOR0 = vec4(v, v, v, v);
}
