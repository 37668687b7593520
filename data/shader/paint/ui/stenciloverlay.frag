// The brush stencil over the view (quad.vert over the view rectangle): the stencil's
// value (stencil.h) as grey, with "uAlpha" as alpha; the blend adds colour times alpha,
// so where paint passes the view brightens by uAlpha.
#include "../stencil.h"

float uAlpha;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec2 view = vec2(vCorner.x * 2.0 - 1.0, 1.0 - vCorner.y * 2.0);
    float v = stencilAt(view);
    OUT_COLOR0 = vec4(v, v, v, clamp(uAlpha, 0.0, 1.0));
}
