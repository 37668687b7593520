// The source sticker of a clone dab: each texel of the source map takes the model UV of
// the surface at that place of the sticker (red, green) and 1 in blue where the sticker
// covers it; the map is cleared to 0 first, so blue 0 marks places off the surface.
// SOURCE_JACOBIAN: the second map of the source sticker, how the sticker place moves
// with the model UV on the triangle under each texel (d place / d model UV, row by row:
// x row in red and green, y row in blue and alpha), so the composite can follow the
// surface from a place of the sticker to a model UV beside it (across a UV seam, where
// the texels beside an island's edge hold no paint of the surface there). Zero where a
// triangle lies flat in the model UVs.
// A clone's or smudge's source map keeps the tile info of the triangle under each texel in alpha
// (its texture-set tile index + 0.1 with a texture set per material), so the composite
// reads the stack of the set the source lies in.
// NEED_UVUP (a stroke of directions, whose map is 16-bit normalised): the model UV is
// kept as its place within uUVBox (min u, min v, size u, size v: the sticker's UV
// bounds, so the 16 bits span the sticker alone, not the whole UV range) and the tile
// info as a 1024th.
// SMUDGE_DEBUG (the smudge's source programs carry it): the maps are checked as they are
// drawn: a place whose mesh UV is no finite number (a broken vertex of the mesh) is
// written as off the surface (all 0), so the dab takes nothing there instead of reading
// the stack at no place (the 16-bit map would clamp it to a place of the sticker's box).
// SOURCE_UP (a clone stroke of directions): the third map, the stroke's up at each place
// of the source sticker as a unit direction in the sticker's square (transferup.h),
// stored as 0.5 + 0.5 (cos, sin) in red and green with 1 in blue; blue 0 where the
// corners carry no up.
// A clone's source map (CLONE_STAMP, not the second or third map) marks places beyond
// the source's fall-off as off the surface (transferfalloff.h).
// A clone's map program also writes the tool's source texture (the second colour
// target, one channel): the map's coverage, 1 wherever the source sticker reaches, over
// 0 where it does not; the composite lays the copy by it.
#if defined(CLONE_STAMP) && !defined(SOURCE_UP) && !defined(SOURCE_JACOBIAN)
#define SOURCE_TEXTURE
#endif
#ifdef NEED_UVUP
vec4 uUVBox;
#endif
#ifdef SOURCE_UP
#include "transferup.h"
#endif
#if defined(CLONE_STAMP) && !defined(SOURCE_UP) && !defined(SOURCE_JACOBIAN)
#include "transferfalloff.h"
#endif

bool sourcePlaceBroken(vec2 meshUV)
{
#ifdef SMUDGE_DEBUG
    return any(isnan(meshUV)) || any(isinf(meshUV));
#else
    return false;
#endif
}

BEGIN_PARAMS
    INPUT0(vec2, vMeshUV)
    INPUT1(vec2, vStickerUV)
#if defined(CLONE_STAMP)
    INPUT2(float, vTileInfo)
#ifdef NEED_UVUP
    INPUT3(vec3, vPosition)
    INPUT4(vec3, vUp)
#endif
#elif defined(SMUDGE)
    INPUT2(float, vIsland)
    INPUT3(float, vTileInfo)
#endif
    OUTPUT_COLOR0(vec4)
#ifdef SOURCE_TEXTURE
    OUTPUT_COLOR1(float)
#endif
END_PARAMS
{
#if defined(SOURCE_UP)
    vec2 up = transferUpInPlace(vPosition, vStickerUV, vUp);
    OUT_COLOR0 = dot(up, up) > 0.0 ? vec4(up * 0.5 + 0.5, 1.0, 1.0) : vec4(0.5, 0.5, 0.0, 1.0);
#elif defined(SOURCE_JACOBIAN)
    // d place = A d uv: A = [d place / d pixel] [d uv / d pixel]^-1 (both linear over
    // the triangle, so exact wherever the derivatives are taken).
    vec2 mx = ddx(vMeshUV), my = ddy(vMeshUV);
    vec2 px = ddx(vStickerUV), py = ddy(vStickerUV);
    float det = mx.x * my.y - my.x * mx.y;
    if (sourcePlaceBroken(vMeshUV) || abs(det) < 1e-20) {
        OUT_COLOR0 = vec4(0.0, 0.0, 0.0, 0.0);
    } else {
        OUT_COLOR0 = vec4(px.x * my.y - py.x * mx.y, py.x * mx.x - px.x * my.x,
                          px.y * my.y - py.y * mx.y, py.y * mx.x - px.y * my.x) / det;
    }
#else
#if defined(CLONE_STAMP) || defined(SMUDGE)
    float tileInfo = vTileInfo;
#else
    float tileInfo = 1.0;
#endif
#ifdef NEED_UVUP
    OUT_COLOR0 = vec4(saturate((vMeshUV - uUVBox.xy) / uUVBox.zw), 1.0, saturate(tileInfo / 1024.0));
#else
    OUT_COLOR0 = vec4(vMeshUV, 1.0, tileInfo);
#endif
    if (sourcePlaceBroken(vMeshUV))
        OUT_COLOR0 = vec4(0.0, 0.0, 0.0, 0.0);
#if defined(CLONE_STAMP)
    if (beyondFallOff(vStickerUV))
        OUT_COLOR0 = vec4(0.0, 0.0, 0.0, 0.0);
#endif
#ifdef SOURCE_TEXTURE
    OUT_COLOR1 = OUT_COLOR0.b;
#endif
#endif
}
