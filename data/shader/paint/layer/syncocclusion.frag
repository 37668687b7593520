// Ambient occlusion from the packed normals of every tile: from each texel, along each
// of uSyncDirections directions, the surface's rise is summed from the slopes of the
// texels passed (at most uSyncRadius of them, ending at the first texel off the grid, on
// a tile without normals or of another size), and the highest horizon it makes hides
// its sine's share of that direction. The directions (cos, sin) and their rounded texel
// steps come from the CPU in bSyncOcclusionSteps: per direction two floats, then
// uSyncRadius pairs of integer steps. Open is 1; texels without normals stay open.

USE_GLOBAL_TEXTURE2D(gSyncNormals, 2);
USE_RAWBUFFER(bSyncNormalTiles);
USE_RAWBUFFER(bSyncOcclusionSteps);
int uSyncDirections;
int uSyncRadius;
float uSyncLift;
int2 uSyncTileGrid;  // rows, columns
int2 uSyncTile;      // u, v of the target

// The packed normal of a grid texel and whether one is there.
bool syncNormalAt(int2 q, int2 size, uint ownSize, out vec3 n)
{
    n = vec3(0.0, 0.0, 1.0);
    if (q.x < 0 || q.y < 0)
        return false;
    int2 tile = q / size;
    if (tile.x >= uSyncTileGrid.y || tile.y >= uSyncTileGrid.x)
        return false;
    int slot = tile.x + tile.y * uSyncTileGrid.y;
    uint index = rawLoad(bSyncNormalTiles, (uint)(2 * slot));
    if (index == 0u || rawLoad(bSyncNormalTiles, (uint)(2 * slot + 1)) != ownSize)
        return false;
    vec4 p = resourceByIndex(gSyncNormals, index - 1u).Load(int3(q - tile * size, 0));
    float limit = 1.0 / 255.0 + 1e-6;
    vec2 xy = p.xy * 2.0 - 1.0;
    n = vec3(abs(xy.x) <= limit ? 0.0 : xy.x, abs(xy.y) <= limit ? 0.0 : xy.y, p.z * 2.0 - 1.0);
    return true;
}

// Height change per texel along u and v, steep slopes cut as the CPU cuts them.
vec2 syncSlope(vec3 n)
{
    float z = max(n.z, 0.05);
    return vec2(clamp(-n.x / z, -20.0, 20.0), clamp(-n.y / z, -20.0, 20.0));
}

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    int ownSlot = uSyncTile.x + uSyncTile.y * uSyncTileGrid.y;
    uint ownSize = rawLoad(bSyncNormalTiles, (uint)(2 * ownSlot + 1));
    int2 size = int2((int)(ownSize & 65535u), (int)(ownSize >> 16));
    float value = 1.0;
    if (rawLoad(bSyncNormalTiles, (uint)(2 * ownSlot)) != 0u) {
        int2 g = uSyncTile * size + p;
        float open = 0.0;
        uint stride = 2u + 2u * (uint)uSyncRadius;
        for (int j = 0; j < uSyncDirections; ++j) {
            uint base = (uint)j * stride;
            vec2 d = vec2(asfloat(rawLoad(bSyncOcclusionSteps, base)), asfloat(rawLoad(bSyncOcclusionSteps, base + 1u)));
            float rise = 0.0, horizon = 0.0;
            for (int t = 1; t <= uSyncRadius; ++t) {
                uint at = base + 2u * (uint)t;
                int2 q = g + int2(asint(rawLoad(bSyncOcclusionSteps, at)), asint(rawLoad(bSyncOcclusionSteps, at + 1u)));
                vec3 n;
                if (!syncNormalAt(q, size, ownSize, n))
                    break;
                vec2 s = syncSlope(n);
                rise += s.x * d.x + s.y * d.y;
                horizon = max(horizon, rise * uSyncLift / (float)t);
            }
            open += (1.0 - horizon / sqrt(1.0 + horizon * horizon)) / (float)uSyncDirections;
        }
        value = clamp(open, 0.0, 1.0);
    }
    OUT_COLOR0 = vec4(value, value, value, 1.0);
}
