// Numbers a tile level's island and skirt texels from its smeared triangle map: island
// texel i as i + 1, skirt texel j as -(j + 1), 0 elsewhere. The counts (islands, then
// skirts) are taken with atomics in uIndexCounts, which starts at zero; the numbering
// order is the device's.
USE_LOADSTORE_TEXTURE2D(float, uIndexMap, 0);
USE_INTERLOCKED_BUFFER(uIndexCounts, 1);
USE_TEXTURE2D_NOSAMPLER(tIndexSmeared);
int2 uIndexSize;

COMPUTE(8, 8, 1)
{
    int2 p = (int2)DISPATCH_THREAD_ID.xy;
    if (p.x >= uIndexSize.x || p.y >= uIndexSize.y)
        return;
    vec4 v = tIndexSmeared.Load(int3(p, 0));
    uint n;
    float index = 0.0;
    if (v.x > 0.5) {
        interlockedAdd(uIndexCounts, 0u, 1u, n);
        index = float(n + 1u);
    } else if (v.y > 0.5) {
        interlockedAdd(uIndexCounts, 1u, 1u, n);
        index = -float(n + 1u);
    }
    uIndexMap[p] = vec4(index, 0.0, 0.0, 0.0);
}
