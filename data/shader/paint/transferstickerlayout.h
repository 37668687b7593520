#ifndef TRANSFERSTICKERLAYOUT_H
#define TRANSFERSTICKERLAYOUT_H
// A transfer sticker's triangles (the sticker buffer: 3 mesh UV, 4 sticker UV, 0 to 1,
// centre 0.5). The source side (CLONE_STAMP, SMUDGE) is laid out in the sticker's own square,
// so the source map holds, at each place of the sticker, the model UV there; the
// destination side (TRANSFERPAINTTOOL_COMPOSITE) lies flat in one UDIM cell of the
// painted tile (texel row 0 at v = 0, as layerpaint3d.vert lays a sub-mesh) and carries
// the sticker place of each texel to the composite.
vec2 uTileOffset;
float uFlip;

#if defined(SMUDGE) || defined(SMUDGE_DEST)
#include "transfersmudgelayout.h"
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
#if defined(CLONE_STAMP) || defined(SMUDGE)
    vec2 place = inStickerUV;
#else
    vec2 place = inMeshUV - uTileOffset;
#endif
    OUT_POSITION = vec4(place.x * 2.0 - 1.0, (place.y * 2.0 - 1.0) * uFlip, 0.0, 1.0);
}
#endif
#endif
