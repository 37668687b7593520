// The brush weight of a surface point inside the unit sphere, written whole (one 8-bit
// channel); the composite then mixes the colour in by it.
#include "data/shader/editor/paintfalloff.h"

vec2 uShape;
float uNoiseSeed;

BEGIN_PARAMS
    INPUT0(vec3, vBrush)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float r = length(vBrush);
    if (r >= 1.0)
        discard;
    // The coverage target holds 8 bits.
    float w = brushFalloff(r, uShape);
    if (w > 0.0)
        w = saturate(w + brushNoise(IN_POSITION.xy, uNoiseSeed, 255.0));
    OUT_COLOR0 = vec4(w, w, w, w);
}
