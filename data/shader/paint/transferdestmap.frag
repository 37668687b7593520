// The destination maps of a transfer dab, drawn with the destination sticker's triangles
// flat in the painted tile (transferstickerlayout.h), one texel per tile texel, so a pass
// over the tile can read what the sticker lays at each texel without drawing it again.
// All in one draw: colour 0 the sticker place (red, green) and 1 in blue where the sticker
// covers the texel; then, for a sticker over several islands or cells (DEST_BORDERS) the
// tile info (red) and island (green, the smudge's stickers alone carry one; 0 otherwise)
// of the triangle under it, 1 in alpha; last how the sticker place moves with the model
// UV there (d place / d model UV, row by row: x row in red and green, y row in blue and
// alpha; 0 where a triangle lies flat in the model UVs). The maps are cleared to 0 first:
// 0 marks texels the sticker does not cover.

BEGIN_PARAMS
    INPUT0(vec2, vMeshUV)
    INPUT1(vec2, vStickerUV)
#ifdef SMUDGE_DEST
    INPUT2(float, vIsland)
    INPUT3(float, vTileInfo)
#else
    INPUT2(float, vTileInfo)
#endif
    OUTPUT_COLOR0(vec4)
    OUTPUT_COLOR1(vec4)
#ifdef DEST_BORDERS
    OUTPUT_COLOR2(vec4)
#endif
END_PARAMS
{
    OUT_COLOR0 = vec4(vStickerUV, 1.0, 1.0);
    // d place = A d uv: A = [d place / d pixel] [d uv / d pixel]^-1 (both linear over the
    // triangle).
    vec2 mx = ddx(vMeshUV), my = ddy(vMeshUV);
    vec2 px = ddx(vStickerUV), py = ddy(vStickerUV);
    float det = mx.x * my.y - my.x * mx.y;
    vec4 moves = abs(det) < 1e-20 ? vec4(0.0, 0.0, 0.0, 0.0)
                                  : vec4(px.x * my.y - py.x * mx.y, py.x * mx.x - px.x * my.x,
                                         px.y * my.y - py.y * mx.y, py.y * mx.x - px.y * my.x) / det;
#ifdef DEST_BORDERS
#ifdef SMUDGE_DEST
    float island = vIsland;
#else
    float island = 0.0;
#endif
    OUT_COLOR1 = vec4(vTileInfo, island, 0.0, 1.0);
    OUT_COLOR2 = moves;
#else
    OUT_COLOR1 = moves;
#endif
}
