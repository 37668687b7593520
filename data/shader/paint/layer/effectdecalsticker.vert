// The decal in sticker mode: the triangles of a solved sticker (its vertex buffer, mesh
// texture coordinates as floats) laid out at their mesh coordinates in the tile. The
// pixel stage gets the sticker place as the decal box's x and y in vWorldPosition:
// (sticker - 0.5) times uDecalSticker.xy, the box units per sticker unit.
#include "layerquad.h"

int2 uTileCoords;
vec4 uDecalSticker;

BEGIN_PARAMS
    INPUT3(vec2, inMeshUV)
    INPUT4(vec2, inStickerUV)
    OUTPUT0(vec2, vTexCoord)
    OUTPUT1(vec3, vWorldPosition)
    OUTPUT2(vec3, vWorldNormal)
END_PARAMS
{
    vec2 uv = inMeshUV - vec2((float)uTileCoords.x, (float)uTileCoords.y);
    vTexCoord = uv;
    vWorldPosition = vec3((inStickerUV - vec2(0.5, 0.5)) * uDecalSticker.xy, 0.0);
    vWorldNormal = vec3(0.0, 0.0, 1.0);
    vec2 q = uv * uViewportScaleBias.xy + uViewportScaleBias.zw;
    OUT_POSITION = vec4(q.x * 2.0 - 1.0, 1.0 - q.y * 2.0, 0.0, 1.0);
}
