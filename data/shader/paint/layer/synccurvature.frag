// Curvature from the packed normals of every tile: each texel compares its normal with
// the normals uSyncRadiusTexels texels away in eight directions, reading a neighbour on
// another tile through the global texture table, so curvature runs on across tile
// borders. Texels lie in one grid of tiles of the target's size; a neighbour outside the
// grid, on a tile without normals or on a tile of another size is left out. Normals
// spreading apart (convex) read above the flat 0.5.
//
// bSyncNormalTiles holds two words per slot (column + row x columns): the packed
// texture's global index + 1 (0: none) and its size, width in the low 16 bits.

USE_GLOBAL_TEXTURE2D(gSyncNormals, 2);
USE_RAWBUFFER(bSyncNormalTiles);
int uSyncRadiusTexels;
int2 uSyncTileGrid;  // rows, columns
int2 uSyncTile;      // u, v of the target

// A stored 8-bit normal within one step of flat is no tilt, as the CPU decodes it.
vec2 syncTilt(vec2 n)
{
    float limit = 1.0 / 255.0 + 1e-6;
    return vec2(abs(n.x) <= limit ? 0.0 : n.x, abs(n.y) <= limit ? 0.0 : n.y);
}

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    int columns = uSyncTileGrid.y, rows = uSyncTileGrid.x;
    int ownSlot = uSyncTile.x + uSyncTile.y * columns;
    uint ownIndex = rawLoad(bSyncNormalTiles, (uint)(2 * ownSlot));
    uint ownSize = rawLoad(bSyncNormalTiles, (uint)(2 * ownSlot + 1));
    int2 size = int2((int)(ownSize & 65535u), (int)(ownSize >> 16));
    float value = 0.5;
    if (ownIndex != 0u) {
        vec2 n0 = syncTilt(resourceByIndex(gSyncNormals, ownIndex - 1u).Load(int3(p, 0)).xy * 2.0 - 1.0);
        int2 g = uSyncTile * size + p;
        float sum = 0.0;
        int count = 0;
        for (int k = 0; k < 8; ++k) {
            int2 d = int2(k == 0 || k == 1 || k == 7 ? 1 : (k >= 3 && k <= 5 ? -1 : 0),
                          k >= 1 && k <= 3 ? 1 : (k >= 5 ? -1 : 0));
            int2 q = g + d * uSyncRadiusTexels;
            if (q.x < 0 || q.y < 0)
                continue;
            int2 tile = q / size;
            if (tile.x >= columns || tile.y >= rows)
                continue;
            int slot = tile.x + tile.y * columns;
            uint index = rawLoad(bSyncNormalTiles, (uint)(2 * slot));
            if (index == 0u || rawLoad(bSyncNormalTiles, (uint)(2 * slot + 1)) != ownSize)
                continue;
            vec2 n1 = syncTilt(resourceByIndex(gSyncNormals, index - 1u).Load(int3(q - tile * size, 0)).xy * 2.0 - 1.0);
            float inv = (d.x != 0 && d.y != 0) ? 0.70710678 : 1.0;
            sum += ((n1.x - n0.x) * (float)d.x + (n1.y - n0.y) * (float)d.y) * inv;
            ++count;
        }
        value = clamp(0.5 + 0.5 * (count > 0 ? sum / (float)count : 0.0), 0.0, 1.0);
    }
    OUT_COLOR0 = vec4(value, value, value, 1.0);
}
