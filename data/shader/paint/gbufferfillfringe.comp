// Marks the fringe of a tile level in its G-buffer flags, in place: the skirt texels
// (the band around the islands the padding lookup numbers) whose distance from the
// island texel they copy is within the padding distance. Covered texels (stored 255)
// keep their flag; a fringe texel gets the mark 64 and every other texel loses it, so
// readers of the coverage test for more than one half and a refresh with another
// distance leaves no mark of the one before; the ring mark (16) the G-buffer's pad pass
// set is kept. The distance field holds texels; uPadDistance is a
// fraction of the level's width, so it is measured in the level's texels here. A
// thousandth of a texel of slack keeps a reach that equals a texel distance (2 for two
// texels straight across) inside in spite of the division's rounding; distinct texel
// distances within the lookup's reach lie farther apart than that.
USE_LOADSTORE_TEXTURE2D(float, uFringeFlags, 0);
USE_TEXTURE2D_NOSAMPLER(tPaddingIndexMap);
USE_STRUCTUREDBUFFER(float, bSkirtSDF);
int2 uLevelSize;
int uSkirtCount;
float uPadDistance;

COMPUTE(8, 8, 1)
{
    int2 p = (int2)DISPATCH_THREAD_ID.xy;
    if (p.x >= uLevelSize.x || p.y >= uLevelSize.y)
        return;
    if (uFringeFlags[p].x > 0.5)
        return;
    float index = tPaddingIndexMap.Load(int3(p, 0)).x;
    int skirt = index < -0.5 ? (int)(-index + 0.5) : 0;
    float reach = uPadDistance * (float)uLevelSize.x + 0.001;
    bool fringe = skirt > 0 && skirt <= uSkirtCount && bSkirtSDF[skirt - 1] <= reach;
    uint ring = (uint)(uFringeFlags[p].x * 255.0 + 0.5) & 16u;
    uFringeFlags[p] = vec4((float)(ring | (fringe ? 64u : 0u)) / 255.0, 0.0, 0.0, 0.0);
}
