// Marks the ring of texels around a tile level's islands in its G-buffer flags: every
// texel no triangle covers (stored below one half) that touches a covered texel across
// a side or a corner gets the ring mark (16), the others lose it; a fringe mark (64) is
// kept. These are the texels a filtered read or a triangle edge between texel centres
// reaches from an island. Two passes over the level with a zeroed counter of one word a
// texel: in pass 0 each covered texel adds one to the counter of each uncovered
// neighbour; in pass 1 each uncovered texel is marked from its count and zeroes it, so
// the counter is left as it was found.
USE_LOADSTORE_TEXTURE2D(float, uPadFlags, 0);
USE_INTERLOCKED_BUFFER(uPadCounts, 1);
int2 uLevelSize;
int uPass;

COMPUTE(8, 8, 1)
{
    int2 p = (int2)DISPATCH_THREAD_ID.xy;
    if (p.x >= uLevelSize.x || p.y >= uLevelSize.y)
        return;
    bool covered = uPadFlags[p].x > 0.5;
    if (uPass == 0) {
        if (!covered)
            return;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int2 n = p + int2(dx, dy);
                if ((dx == 0 && dy == 0) || n.x < 0 || n.y < 0 || n.x >= uLevelSize.x || n.y >= uLevelSize.y)
                    continue;
                if (uPadFlags[n].x > 0.5)
                    continue;
                uint previous;
                interlockedAdd(uPadCounts, (uint)n.y * (uint)uLevelSize.x + (uint)n.x, 1u, previous);
            }
        return;
    }
    if (covered)
        return;
    uint i = (uint)p.y * (uint)uLevelSize.x + (uint)p.x;
    uint count = interlockedLoad(uPadCounts, i);
    uint mark = (uint)(uPadFlags[p].x * 255.0 + 0.5) & 64u;
    if (count > 0u)
        mark |= 16u;
    uPadFlags[p] = vec4((float)mark / 255.0, 0.0, 0.0, 0.0);
    interlockedStore(uPadCounts, i, 0u);
}
