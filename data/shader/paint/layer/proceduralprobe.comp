// The procedural header's reference functions evaluated over a grid, for the tests that
// check them against the formulas and keep their images: texel p = (x, y) of the
// uProbeSize.x x uProbeSize.y output holds
//   (r(pcg4d(x, y, 0, s).x), N((x + 0.5) / 8, (y + 0.5) / 8, 0.25; s),
//    F1((x + 0.5) / 8, (y + 0.5) / 8; jitter 1, s), 1),  s = uProbeSeed.
#include "procedural.h"

USE_LOADSTORE_TEXTURE2D(float, uOutput, 0);

int uProbeSeed;
int2 uProbeSize;

COMPUTE(8, 8, 1)
{
    int2 p = (int2)DISPATCH_THREAD_ID.xy;
    if (p.x >= uProbeSize.x || p.y >= uProbeSize.y)
        return;
    uint seed = (uint)uProbeSeed;
    uint4 h = procPcg4d(uint4((uint)p.x, (uint)p.y, 0u, seed));
    vec2 q = (vec2(p) + 0.5) / 8.0;
    uOutput[p] = vec4(procUnit(h.x), procNoise3(vec3(q, 0.25), seed), procCellular2(q, 1.0, seed).x, 1.0);
}
