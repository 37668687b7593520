// The destination map of a transfer dab, drawn with the destination sticker's triangles
// flat in the painted tile (transferstickerlayout.h), one texel per tile texel, so a pass
// over the tile can read what the sticker lays at each texel without drawing it again.
// uDestMapLayer picks the map: 0 the sticker place (red, green) and 1 in blue where the
// sticker covers the texel; 1 the tile info (red) and island (green, the smudge's
// stickers alone carry one; 0 otherwise) of the triangle under it, 1 in alpha; 2 how the
// sticker place moves with the model UV there (d place / d model UV, row by row: x row
// in red and green, y row in blue and alpha; 0 where a triangle lies flat in the model
// UVs). Each map is cleared to 0 first: 0 marks texels the sticker does not cover.
int uDestMapLayer;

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
END_PARAMS
{
#ifdef SMUDGE_DEST
    float island = vIsland;
#else
    float island = 0.0;
#endif
    if (uDestMapLayer == 0) {
        OUT_COLOR0 = vec4(vStickerUV, 1.0, 1.0);
    } else if (uDestMapLayer == 1) {
        OUT_COLOR0 = vec4(vTileInfo, island, 0.0, 1.0);
    } else {
        // d place = A d uv: A = [d place / d pixel] [d uv / d pixel]^-1 (both linear
        // over the triangle).
        vec2 mx = ddx(vMeshUV), my = ddy(vMeshUV);
        vec2 px = ddx(vStickerUV), py = ddy(vStickerUV);
        float det = mx.x * my.y - my.x * mx.y;
        OUT_COLOR0 = abs(det) < 1e-20 ? vec4(0.0, 0.0, 0.0, 0.0)
                                      : vec4(px.x * my.y - py.x * mx.y, py.x * mx.x - px.x * my.x,
                                             px.y * my.y - py.y * mx.y, py.y * mx.x - px.y * my.x) / det;
    }
}
