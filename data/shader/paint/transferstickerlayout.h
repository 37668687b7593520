#ifndef TRANSFERSTICKERLAYOUT_H
#define TRANSFERSTICKERLAYOUT_H
// A transfer sticker's triangles. The source side (CLONE_STAMP, SMUDGE) is laid out in the
// sticker's own square (sticker UV 0 to 1, centre 0.5), so the source map holds, at each
// place of the sticker, the model UV there; the destination side
// (TRANSFERPAINTTOOL_COMPOSITE) lies flat in one UDIM cell of the painted tile (texel row
// 0 at v = 0, as layerpaint3d.vert lays a sub-mesh) and carries the sticker place of each
// texel to the composite.
vec2 uTileOffset;
float uFlip;

#if defined(SMUDGE) || defined(SMUDGE_DEST) || defined(CLONE_STAMP) || defined(CLONE_STAMP_DEST)
// The clone's and the smudge's sticker buffers carry the mesh UVs as the mesh packs them:
// 16-bit fractions against uMeshUVOffset where uMeshUVPacked is set, else floats.
vec2 uMeshUVOffset;
int uMeshUVPacked;
// With a texture set per material: the painted set's tile index + 0.1, whose triangles
// alone land in it (another set's triangles share its UVs but not its texture); 0 lets
// every triangle through.
float uSetTile;

vec2 transferMeshUV(vec2 stored)
{
    // (A normalised 16-bit value n / 65535; the mesh packs n = 32767.5 (uv - offset).)
    return uMeshUVPacked != 0 ? uMeshUVOffset + stored * (65535.0 / 32767.5) : stored;
}

#ifdef DEST_BORDERS
// A destination over several UV islands is drawn island by island (uIslandPass 2: every
// triangle but the dab's own island's, uIsland; 1: that island's; 0: all), so where two
// of its islands share texels the dab's own keeps them.
int uIslandPass;
float uIsland;
bool transferOnIslandPass(float islandValue)
{
    bool onIsland = abs(islandValue - uIsland) < 0.5;
    return uIslandPass == 0 || (uIslandPass == 1 ? onIsland : !onIsland);
}
#else
bool transferOnIslandPass(float islandValue) { return true; }
#endif

// A corner at `place` of the target (0 to 1), or outside the clip volume when its
// triangle is left out: all three of its corners go, so nothing of it is drawn.
vec4 transferCornerPosition(vec2 place, bool kept)
{
    return kept ? vec4(place.x * 2.0 - 1.0, (place.y * 2.0 - 1.0) * uFlip, 0.0, 1.0) : vec4(2.0, 2.0, 2.0, 1.0);
}
#endif

#if defined(SMUDGE) || defined(SMUDGE_DEST)
#include "transfersmudgelayout.h"
#elif defined(CLONE_STAMP) || defined(CLONE_STAMP_DEST)
// A clone stroke's triangles (the clone sticker buffer: 0 world position, 1 normal,
// 2 tangent and handedness, 3 sticker UV, 4 up and island, 5 tile info, 6 mesh UV). Each
// triangle carries the same island and tile info at its three corners, so a pass that
// leaves a triangle out moves all three of its corners outside the clip volume.
// Its destination keeps to its island passes (transferOnIslandPass).

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT1(vec3, inNormal)
    INPUT2(vec4, inTangent)
    INPUT3(vec2, inStickerUV)
    INPUT4(vec4, inUpIsland)
    INPUT5(float, inTileInfo)
    INPUT6(vec2, inMeshUV)
    OUTPUT0(vec2, vMeshUV)
    OUTPUT1(vec2, vStickerUV)
    OUTPUT2(float, vTileInfo)
END_PARAMS
{
    vec2 meshUV = transferMeshUV(inMeshUV);
    vMeshUV = meshUV;
    vStickerUV = inStickerUV;
    vTileInfo = inTileInfo;
#ifdef CLONE_STAMP
    vec2 place = inStickerUV;
    bool kept = true;
#else
    vec2 place = meshUV - uTileOffset;
    bool kept = (uSetTile <= 0.0 || abs(inTileInfo - uSetTile) < 0.5) && transferOnIslandPass(inUpIsland.w);
#endif
    OUT_POSITION = transferCornerPosition(place, kept);
}
#else
// A sticker buffer's triangles (3 mesh UV, 4 sticker UV).
BEGIN_PARAMS
    INPUT3(vec2, inMeshUV)
    INPUT4(vec2, inStickerUV)
    OUTPUT0(vec2, vMeshUV)
    OUTPUT1(vec2, vStickerUV)
END_PARAMS
{
    vMeshUV = inMeshUV;
    vStickerUV = inStickerUV;
    vec2 place = inMeshUV - uTileOffset;
    OUT_POSITION = vec4(place.x * 2.0 - 1.0, (place.y * 2.0 - 1.0) * uFlip, 0.0, 1.0);
}
#endif
#endif
