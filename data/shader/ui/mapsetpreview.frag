// A UDIM texture set on the mesh: the integer part of the coordinate names the tile,
// whose slot (column + row x columns) in uMaps holds 1 + the texture's global index (low
// 30 bits; 0: no texture, drawn transparent) and its channel count - 1 (top two bits).
// A set of one texture shows it on every tile.
#include "data/shader/ui/mappreview.h"

USE_GLOBAL_TEXTURE2D(gPreviewMaps, 2);
USE_SAMPLER(sSampler);
int4 uMaps[64];
float4 uMapSizes[128];
int2 uShape;
int uSingleMap;
int uUseAlphaBackground;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 tile = int2(floor(vTexCoord));
    int columns = max(uShape.y, 1);
    int slot = uSingleMap != 0 ? 0 : tile.x + tile.y * columns;
    if (uSingleMap == 0 && (tile.x < 0 || tile.y < 0 || tile.x >= 10 || tile.x >= columns))
        slot = -1;
    uint entry = slot >= 0 && slot < 256 ? (uint)uMaps[slot >> 2][slot & 3] : 0u;
    uint index = entry & 0x3FFFFFFFu;
    float2 uv = frac(vTexCoord);
    float4 c = float4(0.0, 0.0, 0.0, 0.0);
    float2 size = float2(1.0, 1.0);
    if (index != 0u) {
        c = mapPreviewTexel(resourceByIndex(gPreviewMaps, index - 1u).Sample(sSampler, uv), int(entry >> 30) + 1);
        float4 sizes = uMapSizes[slot >> 1];
        size = (slot & 1) != 0 ? sizes.zw : sizes.xy;
    }
    OUT_COLOR0 = mapPreviewOver(c, uv, size, uUseAlphaBackground != 0);
}
