// Height relaxation on one pyramid level. uSyncMode 0: one pass - a valid texel takes the
// mean over its valid 4-neighbours of their height less the step the two texels' mean
// slope makes (others keep theirs); 1: the level's start, twice the coarser level's
// height above the texel (tSyncHeight is then the coarser level); 2: the start of the
// coarsest level, 0.

USE_TEXTURE2D_NOSAMPLER(tSyncSlopes);
USE_TEXTURE2D_NOSAMPLER(tSyncHeight);
int2 uSyncLevelSize;
int uSyncMode;

BEGIN_PARAMS
    INPUT0(vec2, vCorner)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    float h = 0.0;
    if (uSyncMode == 1) {
        h = 2.0 * tSyncHeight.Load(int3(p / 2, 0)).x;
    } else if (uSyncMode == 0) {
        h = tSyncHeight.Load(int3(p, 0)).x;
        vec4 own = tSyncSlopes.Load(int3(p, 0));
        if (own.x < 1e29) {  // an invalid texel holds 1e30
            float sum = 0.0;
            int count = 0;
            for (int k = 0; k < 4; ++k) {
                int2 d = int2(k == 0 ? 1 : (k == 2 ? -1 : 0), k == 1 ? 1 : (k == 3 ? -1 : 0));
                int2 q = p + d;
                if (q.x < 0 || q.y < 0 || q.x >= uSyncLevelSize.x || q.y >= uSyncLevelSize.y)
                    continue;
                vec4 other = tSyncSlopes.Load(int3(q, 0));
                if (other.x > 1e29)
                    continue;
                vec2 s = vec2((own.x + other.x) * 0.5, (own.y + other.y) * 0.5);
                sum += tSyncHeight.Load(int3(q, 0)).x - (s.x * (float)d.x + s.y * (float)d.y);
                ++count;
            }
            if (count > 0)
                h = sum / (float)count;
        }
    }
    OUT_COLOR0 = vec4(h, 0.0, 0.0, 1.0);
}
