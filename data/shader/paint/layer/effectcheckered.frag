// The checkered effect: two colours alternating over a grid of uTileScale2 cells a tile,
// at the projector's placed coordinate uv' (procedural.h).
//   p' = warp(uv') with amount uWarpAmount, detail uWarpDetail, scale uWarpScale, seed uSeed
//   c  = uColorA where floor(p'.x s) + floor(p'.y s) is even, else uColorB
//   out = lerp((uColorA + uColorB) / 2, c, uIntensity), blended over the backing.
// With no warp the layout is exact: cell edges fall on multiples of 1 / s.
#include "layerblend.h"
#include "procedural.h"

float uIntensity;
float uTileScale;
vec2 uTileScale2;
int uSeed;
float uWarpAmount;
float uWarpDetail;
float uWarpScale;
vec4 uColorA;
vec4 uColorB;

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec2 q = procPlacedUV(vTexCoord);
    if (uWarpAmount != 0.0)
        q = procWarp2(q, uWarpAmount, uWarpDetail, uWarpScale, (uint)uSeed);
    vec2 cell = floor(q * uTileScale2);
    int parity = ((int)cell.x + (int)cell.y) & 1;
    vec4 c = parity == 0 ? uColorA : uColorB;
    vec4 content = lerp((uColorA + uColorB) * 0.5, c, uIntensity);
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
