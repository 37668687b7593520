// One round of smearing a tile level's triangle map outward into the empty band around
// its islands, from the map of the round before (tSmearInput) into the other map of the
// pair (uSmearMap). A texel: red its triangle number (island texels only), green and
// blue the island texel it copies, + 1, alpha its stamp: 0 empty, 1 island, r + 2
// filled in round r. In round r an empty texel takes, among its eight neighbours filled
// before the round, the nearest source (squared distance, ties to the lower row-order
// index), so each round grows the band by one texel. Both maps start alike (the second
// a copy of the first), so a round writes, besides its own new texels, only those the
// round before filled (stamp r + 1): the map it writes lacks just those.
// Only 8 x 8 blocks next to a texel the previous round filled can change: round 0 runs
// over every block (uSmearAll), each later one over the list the round before it made
// (bSmearActive: three words of dispatch arguments, then the blocks, x in the low and y
// in the high 16 bits). A texel filled here lists its block and the eight around it for
// the next round (uSmearNext, the same layout, count in word 0), each once (uSmearMarks:
// the last round a block was listed for). The two maps differ only where the last round
// filled, and its blocks are listed, so a block no round lists holds in both what this
// round would have written.
// uSmearCounts holds one word a texel: the rounds that gave the texel its source (with
// uSmearCounting; a level too large for such a buffer counts nothing).
// CLEAR_COUNT_BUFFER: zeroes those words over the whole map instead (one dispatch of
// every block), so the buffer is ready for its next user.
USE_LOADSTORE_TEXTURE2D(float, uSmearMap, 0);
USE_INTERLOCKED_BUFFER(uSmearNext, 1);
USE_INTERLOCKED_BUFFER(uSmearMarks, 2);
USE_INTERLOCKED_BUFFER(uSmearCounts, 3);
USE_TEXTURE2D_NOSAMPLER(tSmearInput);
USE_RAWBUFFER(bSmearActive);
int2 uSmearSize;
int2 uSmearBlocks;
int uSmearRound;
int uSmearAll;
int uSmearCounting;

COMPUTE(8, 8, 1)
{
#ifdef CLEAR_COUNT_BUFFER
    int2 p = (int2)DISPATCH_THREAD_ID.xy;
    if (p.x < uSmearSize.x && p.y < uSmearSize.y)
        interlockedStore(uSmearCounts, (uint)p.y * (uint)uSmearSize.x + (uint)p.x, 0u);
#else
    int2 block = (int2)GROUP_ID.xy;
    if (uSmearAll == 0) {
        uint b = rawLoad(bSmearActive, 3u + GROUP_ID.x);
        block = int2(int(b & 65535u), int(b >> 16));
    }
    int2 p = block * 8 + (int2)GROUP_THREAD_ID.xy;
    if (p.x >= uSmearSize.x || p.y >= uSmearSize.y)
        return;
    vec4 here = tSmearInput.Load(int3(p, 0));
    if (here.w > 0.5) {
        if (uSmearRound > 0 && abs(here.w - float(uSmearRound + 1)) < 0.5)
            uSmearMap[p] = here;
        return;
    }
    bool found = false;
    int2 best = int2(0, 0);
    int bestDistance = 0;
    uint bestIndex = 0u;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int2 n = p + int2(dx, dy);
            if ((dx == 0 && dy == 0) || n.x < 0 || n.y < 0 || n.x >= uSmearSize.x || n.y >= uSmearSize.y)
                continue;
            vec4 v = tSmearInput.Load(int3(n, 0));
            if (!(v.w > 0.5))
                continue;
            int2 s = int2((int)(v.y - 0.5), (int)(v.z - 0.5));
            int2 d = s - p;
            int distance = d.x * d.x + d.y * d.y;
            uint index = (uint)s.y * (uint)uSmearSize.x + (uint)s.x;
            if (!found || distance < bestDistance || (distance == bestDistance && index < bestIndex)) {
                found = true;
                best = s;
                bestDistance = distance;
                bestIndex = index;
            }
        }
    if (!found)
        return;
    uSmearMap[p] = vec4(0.0, float(best.x + 1), float(best.y + 1), float(uSmearRound) + 2.0);
    if (uSmearCounting != 0) {
        uint counted;
        interlockedAdd(uSmearCounts, (uint)p.y * (uint)uSmearSize.x + (uint)p.x, 1u, counted);
    }
    uint next = (uint)uSmearRound + 1u;
    for (int by = -1; by <= 1; ++by)
        for (int bx = -1; bx <= 1; ++bx) {
            int2 nb = block + int2(bx, by);
            if (nb.x < 0 || nb.y < 0 || nb.x >= uSmearBlocks.x || nb.y >= uSmearBlocks.y)
                continue;
            uint previous;
            interlockedMax(uSmearMarks, (uint)(nb.y * uSmearBlocks.x + nb.x), next, previous);
            if (previous < next) {
                uint slot;
                interlockedAdd(uSmearNext, 0u, 1u, slot);
                interlockedStore(uSmearNext, 3u + slot, (uint)nb.x | ((uint)nb.y << 16));
            }
        }
#endif
}
