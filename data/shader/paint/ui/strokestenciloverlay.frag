// The brush stencil shown over the view (data/shader/paint/quad.vert's full-target quad):
// where the stencil lets paint through it adds light, at uAlpha, so what it holds back
// stays as the view showed it.
#include "../strokestencil.h"

float uAlpha;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    // The quad's corner (0, 0) is the view's top left; the stencil reads y up.
    vec2 ndc = vec2(vCorner.x * 2.0 - 1.0, 1.0 - vCorner.y * 2.0);
    float v = stencilAt(ndc);
    OUT_COLOR0 = vec4(v, v, v, clamp(uAlpha, 0.0, 1.0));
}
