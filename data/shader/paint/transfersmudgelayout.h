#ifndef TRANSFERSMUDGELAYOUT_H
#define TRANSFERSMUDGELAYOUT_H
// A smudge sticker's triangles (SmudgeStickerBuffer: 0 corner position, 1 normal,
// 2 tangent and handedness, 3 sticker UV, 4 UV island value (island + 0.1, 0 without
// island ids), 5 tile value, 6 mesh UV), drawn as transferstickerlayout.h lays a
// transfer sticker: the source side (SMUDGE) in the sticker's own square, the
// destination side flat in its UDIM cell. The mesh UVs are 16-bit fractions against
// uMeshUVOffset where uMeshUVPacked is set (the mesh's own packing), else floats. The
// tile value is carried for passes that tell texture sets apart; these draw each tile's
// cells themselves.
vec2 uMeshUVOffset;
int uMeshUVPacked;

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
END_PARAMS
{
    // (A normalised 16-bit value n / 65535; the mesh packs n = 32767.5 (uv - offset).)
    vec2 meshUV = uMeshUVPacked != 0 ? uMeshUVOffset + inMeshUV * (65535.0 / 32767.5) : inMeshUV;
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
#endif
