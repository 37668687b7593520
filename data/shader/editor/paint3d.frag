// The brush weight of a surface point inside the unit sphere, written whole (one 8-bit
// channel); the composite then mixes the colour in by it.
#include "data/shader/editor/paintfalloff.h"

vec2 uShape;

BEGIN_PARAMS
    INPUT0(vec3, vBrush)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float r = length(vBrush);
    if (r >= 1.0)
        discard;
    OUT_COLOR0 = vec4(brushFalloff(r, uShape));
}
