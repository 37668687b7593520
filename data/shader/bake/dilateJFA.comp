// One jump-flood step of the bake's padding: each texel keeps, of its own seed and the
// seeds of the eight texels uStep away, the nearest to its centre.

USE_LOADSTORE_TEXTURE2D(float, uOutput, 0);
USE_TEXTURE2D_NOSAMPLER(tInput);
int2 uSize;
int uStep;

COMPUTE(8, 8, 1)
{
    int2 p = (int2)DISPATCH_THREAD_ID.xy;
    if (p.x >= uSize.x || p.y >= uSize.y)
        return;
    float2 centre = (float2)p + 0.5;
    float2 best = float2(0.0, 0.0);
    float bestDistance = 3.4e38;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int2 q = p + int2(dx, dy) * uStep;
            if (q.x < 0 || q.y < 0 || q.x >= uSize.x || q.y >= uSize.y)
                continue;
            float2 seed = tInput.Load(int3(q, 0)).xy;
            if (seed.x <= 0.0)
                continue;
            float2 d = seed - centre;
            float distance = dot(d, d);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = seed;
            }
        }
    uOutput[p] = float4(best, 0.0, 0.0);
}
