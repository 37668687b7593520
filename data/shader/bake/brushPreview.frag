// Where the brush sphere meets the surface: the colour at a third of the brush's weight
// inside, brighter towards its rim, premultiplied for the over blend.
#include "data/shader/editor/paintfalloff.h"

vec4 uColor;
vec2 uShape;

BEGIN_PARAMS
    INPUT0(vec3, vBrush)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    float r = length(vBrush);
    if (r >= 1.0)
        discard;
    float a = max(brushFalloff(r, vec2(1.0, uShape.y)) * 0.33, smoothstep(0.85, 1.0, r)) * uColor.a;
    OUT_COLOR0 = vec4(uColor.rgb * a, a);
}
