#ifndef TRANSFERSTICKERLAYOUT_H
#define TRANSFERSTICKERLAYOUT_H
// A transfer sticker's triangles (the sticker buffer: 3 mesh UV, 4 sticker UV, 0 to 1,
// centre 0.5; a smudge sticker's below). The source side (CLONE_STAMP, SMUDGE) is laid
// out in the sticker's own square, so the source map holds, at each place of the sticker, the model UV there; the
// destination side (TRANSFERPAINTTOOL_COMPOSITE) lies flat in one UDIM cell of the
// painted tile (texel row 0 at v = 0, as layerpaint3d.vert lays a sub-mesh) and carries
// the sticker place of each texel to the composite.
vec2 uTileOffset;
float uFlip;

#if defined(SMUDGE) || defined(SMUDGE_DEST)
// A smudge sticker's vertices (SmudgeStickerBuffer): 3 sticker UV, 4 the UV island value
// (island + 0.1, 0 without island ids), 5 the tile value, 6 the mesh UV, either floats or
// 16-bit fractions against the mesh's texture-coordinate offsets: uMeshUVDecode.x is the
// fraction's scale (0 for floats), yz the offsets. The tile value is carried for the
// passes that tell texture sets apart; these draw each tile's cells themselves.
vec3 uMeshUVDecode;

BEGIN_PARAMS
    INPUT3(vec2, inStickerUV)
    INPUT4(float, inIsland)
    INPUT5(float, inTileValue)
    INPUT6(vec2, inMeshUV)
    OUTPUT0(vec2, vMeshUV)
    OUTPUT1(vec2, vStickerUV)
    OUTPUT2(float, vIsland)
END_PARAMS
{
    vec2 meshUV = uMeshUVDecode.x > 0.0 ? uMeshUVDecode.yz + inMeshUV * uMeshUVDecode.x : inMeshUV;
    vMeshUV = meshUV;
    vStickerUV = inStickerUV;
    vIsland = inIsland;
#ifdef SMUDGE
    vec2 place = inStickerUV;
#else
    vec2 place = meshUV - uTileOffset;
#endif
    OUT_POSITION = vec4(place.x * 2.0 - 1.0, (place.y * 2.0 - 1.0) * uFlip, 0.0, 1.0);
}
#else
BEGIN_PARAMS
    INPUT3(vec2, inMeshUV)
    INPUT4(vec2, inStickerUV)
    OUTPUT0(vec2, vMeshUV)
    OUTPUT1(vec2, vStickerUV)
END_PARAMS
{
    vMeshUV = inMeshUV;
    vStickerUV = inStickerUV;
#if defined(CLONE_STAMP)
    vec2 place = inStickerUV;
#else
    vec2 place = inMeshUV - uTileOffset;
#endif
    OUT_POSITION = vec4(place.x * 2.0 - 1.0, (place.y * 2.0 - 1.0) * uFlip, 0.0, 1.0);
}
#endif
#endif
