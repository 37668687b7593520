// The image viewer's difference sums: for tA (the reference) against tB, per 16 x 16
// tile of tA, the squared differences of each channel value on a 0-to-255 scale and how
// many channel values were compared, spread over 256 slots by tile. A slot is four
// words: the sum's low and high halves, the count and padding. The low half carries into
// the high one from interlockedAdd's previous value (no 64-bit atomics are needed), so
// a 16384 x 16384 image still sums exactly. Both textures are read with Load: storage
// access to BGRA8 is not guaranteed. DIFF_CHANNELS is 1 (mono) or 4.

USE_INTERLOCKED_BUFFER(uSlots, 0);
USE_TEXTURE2D_NOSAMPLER(tA);
USE_TEXTURE2D_NOSAMPLER(tB);

COMPUTE(16, 16, 1)
{
    uint width, height;
    tA.GetDimensions(width, height);
    uint widthB, heightB;
    tB.GetDimensions(widthB, heightB);
    uint2 p = DISPATCH_THREAD_ID.xy;
    if (p.x >= width || p.y >= height)
        return;
    // The other image stretched over the reference when their sizes differ.
    uint2 q = uint2(min(p.x * widthB / width, widthB - 1u), min(p.y * heightB / height, heightB - 1u));
    float4 a = saturate(tA.Load(int3((int)p.x, (int)p.y, 0)));
    float4 b = saturate(tB.Load(int3((int)q.x, (int)q.y, 0)));
    uint4 d = (uint4)(abs(a - b) * 255.0 + 0.5);
#if DIFF_CHANNELS == 1
    uint sum = d.r * d.r;
    uint count = 1u;
#else
    uint sum = d.r * d.r + d.g * d.g + d.b * d.b + d.a * d.a;
    uint count = 4u;
#endif
    uint2 tile = p / 16u;
    uint slot = (tile.x + tile.y * 16u) & 255u;
    uint previous;
    interlockedAdd(uSlots, slot * 4u, sum, previous);
    if (previous > 0xFFFFFFFFu - sum)
        interlockedAdd(uSlots, slot * 4u + 1u, 1u, previous);
    interlockedAdd(uSlots, slot * 4u + 2u, count, previous);
}
