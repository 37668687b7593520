// The single-texture padding look-up's passes.
// GEO_PASS: as the G-buffer's triangle map, each covered texel names itself as the
// island texel it copies (x + 1, y + 1 in green and blue) with stamp 1 in alpha.
// SMEAR_PASS: one round over the map of the round before ("tPadMap", RGBA32F): an empty
// texel (alpha 0) takes, among its eight neighbours already stamped, the nearest source
// (squared distance, ties to the lower row-order index), as the CPU smear does, stamped
// with the round + 2. With uPadOutput the round writes the look-up itself instead: per
// texel the texel it copies over 65535 (two 16-bit channels), itself where nothing
// reached it.
#ifdef GEO_PASS
#include "renderuvt.frag"
#else
USE_TEXTURE2D_NOSAMPLER(tPadMap);
int2 uPadSize;
int uPadRound;
int uPadOutput;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    vec4 v = tPadMap.Load(int3(p, 0));
    if (!(v.w > 0.5)) {
        bool found = false;
        int2 best = int2(0, 0);
        int bestDistance = 0;
        uint bestIndex = 0u;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int2 n = p + int2(dx, dy);
                if ((dx == 0 && dy == 0) || n.x < 0 || n.y < 0 || n.x >= uPadSize.x || n.y >= uPadSize.y)
                    continue;
                vec4 m = tPadMap.Load(int3(n, 0));
                if (!(m.w > 0.5))
                    continue;
                int2 s = int2((int)(m.y - 0.5), (int)(m.z - 0.5));
                int2 d = s - p;
                int distance = d.x * d.x + d.y * d.y;
                uint index = (uint)s.y * (uint)uPadSize.x + (uint)s.x;
                if (!found || distance < bestDistance || (distance == bestDistance && index < bestIndex)) {
                    found = true;
                    best = s;
                    bestDistance = distance;
                    bestIndex = index;
                }
            }
        if (found)
            v = vec4(0.0, float(best.x + 1), float(best.y + 1), float(uPadRound) + 2.0);
    }
    if (uPadOutput != 0) {
        int2 s = v.w > 0.5 ? int2((int)(v.y - 0.5), (int)(v.z - 0.5)) : p;
        OUT_COLOR0 = vec4(vec2(s) / 65535.0, 0.0, 0.0);
    } else {
        OUT_COLOR0 = v;
    }
}
#endif
