// The flood fill held back by the brush stencil: drawn over the fill mask with
// multiplying blend, each texel of the tile's meshes gives how much of the stencil, laid
// over the view of the click (uStencilViewProjection: world to that view's clip space),
// lets paint through at its world position. Behind the view's camera nothing passes.
#include "stencil.h"

mat4 uStencilViewProjection;

BEGIN_PARAMS
    INPUT0(vec3, vWorld)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 sc = mul(uStencilViewProjection, vec4(vWorld, 1.0));
    float s = sc.w > 0.0 ? stencilAt(sc.xy / sc.w) : 0.0;
    OUT_COLOR0 = vec4(s, s, s, s);
}
