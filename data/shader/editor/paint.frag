// A dab's colour with its weight in alpha; the blend mixes it into the target by the
// weight and leaves the target's alpha alone.
#include "data/shader/editor/paintfalloff.h"

vec4 uColor;
vec2 uShape;
float uNoiseSeed;

BEGIN_PARAMS
    INPUT0(vec2, vLocal)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float r = length(vLocal);
    if (r >= 1.0)
        discard;
    // The masks hold 16 bits.
    float w = brushFalloff(r, uShape);
    if (w > 0.0)
        w = saturate(w + brushNoise(IN_POSITION.xy, uNoiseSeed, 65535.0));
    OUT_COLOR0 = vec4(uColor.rgb, w);
}
