// One round of smearing a tile level's triangle map outward into the empty band around
// its islands. A texel: red its triangle number (island texels only), green and blue the
// island texel it copies, + 1 (0: none). An island texel copies itself; an empty texel
// takes, among its eight neighbours that already copy one, the nearest source (squared
// distance, ties to the lower row-order index), so each round grows the band by one
// texel and reads only what earlier rounds wrote (ping-pong textures).
USE_LOADSTORE_TEXTURE2D(float, uSmearOut, 0);
USE_TEXTURE2D_NOSAMPLER(tSmearIn);
int2 uSmearSize;

// The island texel (x, y) a texel copies, or (-1, -1).
int2 smearSource(int2 p, vec4 v)
{
    if (v.x > 0.5)
        return p;
    if (v.y > 0.5)
        return int2((int)(v.y - 0.5), (int)(v.z - 0.5));
    return int2(-1, -1);
}

COMPUTE(8, 8, 1)
{
    int2 p = (int2)DISPATCH_THREAD_ID.xy;
    if (p.x >= uSmearSize.x || p.y >= uSmearSize.y)
        return;
    vec4 self = tSmearIn.Load(int3(p, 0));
    int2 own = smearSource(p, self);
    if (own.x >= 0) {
        uSmearOut[p] = vec4(self.x, float(own.x + 1), float(own.y + 1), 0.0);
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
            int2 s = smearSource(n, tSmearIn.Load(int3(n, 0)));
            if (s.x < 0)
                continue;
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
    uSmearOut[p] = found ? vec4(0.0, float(best.x + 1), float(best.y + 1), 0.0) : vec4(0.0, 0.0, 0.0, 0.0);
}
