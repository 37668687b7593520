// Height pyramid: a coarse level from the finer one. A coarse texel spans two fine ones:
// its slope is twice the mean of the valid fine slopes below it, taken in the order
// (0, 0), (1, 0), (0, 1), (1, 1); it is valid when one of them is (an invalid texel
// holds 1e30 in x, as the slopes step leaves it).

USE_TEXTURE2D_NOSAMPLER(tSyncFine);
int2 uSyncFineSize;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 c = int2(IN_POSITION.xy);
    vec2 sum = vec2(0.0, 0.0);
    int count = 0;
    for (int k = 0; k < 4; ++k) {
        int2 f = 2 * c + int2(k & 1, k >> 1);
        if (f.x >= uSyncFineSize.x || f.y >= uSyncFineSize.y)
            continue;
        vec4 s = tSyncFine.Load(int3(f, 0));
        if (s.x > 1e29)
            continue;
        sum.x += s.x;
        sum.y += s.y;
        ++count;
    }
    OUT_COLOR0 = count > 0 ? vec4(2.0 * sum.x / (float)count, 2.0 * sum.y / (float)count, 0.0, 0.0)
                           : vec4(1e30, 0.0, 0.0, 0.0);
}
