#ifndef TRANSFERSMUDGELAYOUT_H
#define TRANSFERSMUDGELAYOUT_H
// A smudge sticker's triangles (SmudgeStickerBuffer: 0 corner position, 1 normal,
// 2 tangent and handedness, 3 sticker UV, 4 UV island value (island + 0.1, 0 without
// island ids), 5 tile value, 6 mesh UV), drawn as transferstickerlayout.h lays a
// transfer sticker: the source side (SMUDGE) in the sticker's own square, the
// destination side flat in its UDIM cell (the mesh UVs and uSetTile as that file says). Each
// triangle carries the same tile value at its three corners: with a texture set per
// material its set's tile index + 0.1. The destination side keeps to the painted set's
// triangles (another set's share its UVs but not its texture); the source side passes
// the value on to the source map, so the composite reads the stack of the set the
// source lies in. Over several islands it keeps to its island passes (DEST_BORDERS).
BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT1(vec3, inNormal)
    INPUT2(vec4, inTangent)
    INPUT3(vec2, inStickerUV)
    INPUT4(float, inIsland)
    INPUT5(float, inTileValue)
    INPUT6(vec2, inMeshUV)
    OUTPUT0(vec2, vMeshUV)
    OUTPUT1(vec2, vStickerUV)
    OUTPUT2(float, vIsland)
    OUTPUT3(float, vTileInfo)
END_PARAMS
{
    vec2 meshUV = transferMeshUV(inMeshUV);
    vMeshUV = meshUV;
    vStickerUV = inStickerUV;
    vIsland = inIsland;
    vTileInfo = inTileValue;
#ifdef SMUDGE
    vec2 place = inStickerUV;
    bool kept = true;
#else
    vec2 place = meshUV - uTileOffset;
    bool kept = (uSetTile <= 0.0 || abs(inTileValue - uSetTile) < 0.5) && transferOnIslandPass(inIsland);
#endif
    OUT_POSITION = transferCornerPosition(place, kept);
}
#endif
