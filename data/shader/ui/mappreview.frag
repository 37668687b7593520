// One texture on the mesh in place of its shading.
#include "data/shader/ui/mappreview.h"

USE_TEXTURE2D(tMap);
int uChannelCount;
float2 uMapSize;
int uUseAlphaBackground;
// The UDIM tile this texture covers; a negative column means it covers every tile.
float2 uOnlyTile;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    // Sampled before any discard, so neighbouring pixels still have their derivatives.
    float2 uv = uOnlyTile.x < 0.0 ? vTexCoord : vTexCoord - uOnlyTile;
    float4 c = mapPreviewTexel(texture2D(tMap, uv), uChannelCount);
    // Each tile's texture is drawn in its own pass: pixels of other tiles are theirs.
    if (uOnlyTile.x >= 0.0 && (floor(uv.x) != 0.0 || floor(uv.y) != 0.0))
        discard;
    OUT_COLOR0 = mapPreviewOver(c, uv, uMapSize, uUseAlphaBackground != 0);
}
