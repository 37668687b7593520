// Tiles: rows of bricks with grout, bevels, rounded corners, a grout shadow and per-tile
// random depth and tilt.
//   (u, v) = the projector's placed coordinate uv' (procedural.h)
//   n = uTileCount, brick coordinates y' = v n / uTileHeight, row = floor(y'),
//   x' = u n / uTileWidth + row uTileOffset; (fx, fy) = frac(x', y'); tile id (floor(x'), row)
//   k = 0.5 (1 - saturate(1 - uRandomScale r(h.w))), the tile shrunk about its centre
//   ex = min(fx, 1 - fx) - uGroutX - k, ey = min(fy, 1 - fy) - uGroutY - k (distances past the grout)
//   within uCorner of both edges the corner is rounded: e = uCorner - |(uCorner - ex, uCorner - ey)|,
//   else e = min(ex, ey); grout where e < 0; shadow where -uShadowWidth < e < 0 on the
//   tile's lower or left side (fy or fx below one half)
//   height: tile 0.5 + uTileDepth + uRandomDepth (2 r(h.x) - 1)
//           + uRandomRotation dot((r(h.y), r(h.z)) - 0.5, (fx, fy) - 0.5) uMaxRotation.xy / 45
//           + dot(uBlockTilt, (fx, fy) - 0.5) (every tile leaning toward the block rotation),
//           lowered by uBevelDepth (1 - t^(1 + 3 uBevelRound)) within the bevel, t = e / uBevel;
//           grout 0.5 (1 - uGroutDepth), shadow that times (1 - uShadowDepth);
//           h = pcg4d(tile id, 0, uSeed)
//   Displacement and Bump (LAYER_OUTPUT 10, 12): ramp(saturate(uIntensity (height - 0.5) + 0.5)),
//   1 - value before the ramp when uInvert. Other channels: uColorTile on tiles, uColorGrout
//   on grout, uColorShadow in the shadow (tile and grout swapped when uInvert).
#include "layerblend.h"
#include "procedural.h"
#include "effectmapped.h"

float uIntensity;
float uTileCount;
float uTileOffset;
float uTileWidth;
float uTileHeight;
float uTileDepth;
int uInvert;
float uBevel;
float uBevelDepth;
float uBevelRound;
float uCorner;
float uGroutX;
float uGroutY;
float uGroutDepth;
float uShadowDepth;
float uShadowWidth;
float uRandomRotation;
vec3 uMaxRotation;
float uRandomDepth;
float uRandomScale;
vec2 uBlockTilt;
vec4 uColorTile;
vec4 uColorGrout;
vec4 uColorShadow;
int uSeed;

#ifdef RASTER_IN_PLACE
[earlydepthstencil]
#endif
BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec2 uv = procPlacedUV(vTexCoord);
    float yb = uv.y * uTileCount / uTileHeight;
    float row = floor(yb);
    float xb = uv.x * uTileCount / uTileWidth + row * uTileOffset;
    float col = floor(xb);
    float fx = xb - col;
    float fy = yb - row;
    uint4 h = procCellHash(int3((int)col, (int)row, 0), (uint)uSeed);
    float k = uRandomScale != 0.0 ? 0.5 * (1.0 - saturate(1.0 - uRandomScale * procUnit(h.w))) : 0.0;
    float ex = min(fx, 1.0 - fx) - uGroutX - k;
    float ey = min(fy, 1.0 - fy) - uGroutY - k;
    float e = min(ex, ey);
    if (uCorner > 0.0 && ex < uCorner && ey < uCorner)
        e = uCorner - length(vec2(uCorner - ex, uCorner - ey));
    bool grout = e < 0.0;
    bool shadow = grout && e > -uShadowWidth && (fy < 0.5 || fx < 0.5);
    float height;
    if (grout) {
        height = 0.5 * (1.0 - uGroutDepth);
        if (shadow)
            height *= 1.0 - uShadowDepth;
    } else {
        height = 0.5 + uTileDepth + uRandomDepth * (2.0 * procUnit(h.x) - 1.0);
        vec2 tilt = (vec2(procUnit(h.y), procUnit(h.z)) - 0.5) * uMaxRotation.xy / 45.0;
        height += uRandomRotation * dot(tilt, vec2(fx, fy) - 0.5);
        height += dot(uBlockTilt, vec2(fx, fy) - 0.5);
        if (uBevel > 0.0 && e < uBevel)
            height -= uBevelDepth * (1.0 - pow(e / uBevel, 1.0 + 3.0 * uBevelRound)) * 0.5;
    }
#if LAYER_OUTPUT == 10 || LAYER_OUTPUT == 12
    float v = saturate(uIntensity * (height - 0.5) + 0.5);
    if (uInvert != 0)
        v = 1.0 - v;
    vec4 content = mappedGradient(v);
#else
    bool tile = uInvert != 0 ? grout : !grout;
    vec4 content = shadow ? uColorShadow : (tile ? uColorTile : uColorGrout);
#endif
    LAYER_STORE(p, layerBlend(LAYER_BLEND, layerBacking(p), content, layerWeight(p)));
}
