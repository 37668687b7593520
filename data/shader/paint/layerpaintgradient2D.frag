// The gradient tool's pass in UV: the tile's meshes drawn flat in its UV space
// (effectbase.vert, EFFECT_POSITIONAL); each covered texel takes the gradient at its UV
// in the layout the user sees (the tile's offset "uUIOffset" added back), laid over the
// texel the tile showed when the gradient began, through the stencil (layerpaintgradient.h).
#include "layerpaintgradient.h"

// (start u, start v, end u, end v) in the layout's UV.
vec4 uUVRange;
vec2 uUIOffset;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec2 uv = vTexCoord + uUIOffset;
    float v = gradientValue(uv, uUVRange.xy, uUVRange.zw);
    OUT_COLOR0 = gradientLay(int2(IN_POSITION.xy), v, gradientStencil(vec4(uv, 0.0, 1.0)));
}
