// Height, first step: the slopes of a mosaic of same-size tiles (the tiles laid side by
// side in their UDIM grid, so the relaxation runs on across tile borders): per texel the
// height change along u and v from the packed normal (steep slopes cut at 20, z at least
// 0.05); a texel no tile covers holds 1e30 in x (slopes are cut at 20, so no slope is
// mistaken for it). Out: slope x, slope y.

USE_GLOBAL_TEXTURE2D(gSyncNormals, 2);
USE_RAWBUFFER(bSyncNormalTiles);
int2 uSyncTileGrid;  // rows, columns of the table
int2 uSyncTileSize;  // the mosaic's tile size

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 g = int2(IN_POSITION.xy);
    int2 tile = g / uSyncTileSize;
    vec4 result = vec4(1e30, 0.0, 0.0, 0.0);
    if (tile.x < uSyncTileGrid.y && tile.y < uSyncTileGrid.x) {
        int slot = tile.x + tile.y * uSyncTileGrid.y;
        uint index = rawLoad(bSyncNormalTiles, (uint)(2 * slot));
        uint size = rawLoad(bSyncNormalTiles, (uint)(2 * slot + 1));
        if (index != 0u && size == ((uint)uSyncTileSize.x | ((uint)uSyncTileSize.y << 16))) {
            vec4 p = resourceByIndex(gSyncNormals, index - 1u).Load(int3(g - tile * uSyncTileSize, 0));
            float limit = 1.0 / 255.0 + 1e-6;
            vec2 xy = p.xy * 2.0 - 1.0;
            xy = vec2(abs(xy.x) <= limit ? 0.0 : xy.x, abs(xy.y) <= limit ? 0.0 : xy.y);
            float z = max(p.z * 2.0 - 1.0, 0.05);
            result = vec4(clamp(-xy.x / z, -20.0, 20.0), clamp(-xy.y / z, -20.0, 20.0), 0.0, 0.0);
        }
    }
    OUT_COLOR0 = result;
}
