// The palette analysis of an identification map, one pass per define:
//   INIT              clears the 2^24 counters of the histogram (one per 8-bit RGB
//                     colour) and the two list counters; 32 x 32 x 32 groups of 64
//                     threads, eight words each;
//   HISTO             counts each texel of tInputMap (16 x 16 threads a group) into the
//                     bin of its colour rounded to 8 bits per channel;
//   INPUTMAPS_COLORS  walks every bin (the INIT grid) and appends each one whose count
//                     lies in uCountRange (first, last) as a record (red, green, blue,
//                     count) while fewer than uMaxColors are stored; counter 0 counts the
//                     records stored, counter 1 the colours found. Run first over the
//                     counts above the coverage threshold, then over the rest, so the
//                     regions' colours are kept however many blends lie between them.
//                     Records arrive in thread order: the reader sorts.

#if defined(INIT)

USE_INTERLOCKED_BUFFER(bHistogram, 0);
USE_INTERLOCKED_BUFFER(bCounters, 2);

COMPUTE(64, 1, 1)
{
    uint group = GROUP_ID.x + 32u * (GROUP_ID.y + 32u * GROUP_ID.z);
    uint first = (group * 64u + GROUP_INDEX) * 8u;
    for (uint i = 0u; i < 8u; ++i)
        interlockedStore(bHistogram, first + i, 0u);
    if (group == 0u && GROUP_INDEX < 2u)
        interlockedStore(bCounters, GROUP_INDEX, 0u);
}

#elif defined(HISTO)

USE_INTERLOCKED_BUFFER(bHistogram, 0);
USE_TEXTURE2D_NOSAMPLER(tInputMap);
int2 uTextureSize;

COMPUTE(16, 16, 1)
{
    if (DISPATCH_THREAD_ID.x >= (uint)uTextureSize.x || DISPATCH_THREAD_ID.y >= (uint)uTextureSize.y)
        return;
    vec4 texel = tInputMap.Load(int3((int)DISPATCH_THREAD_ID.x, (int)DISPATCH_THREAD_ID.y, 0));
    uint3 c = (uint3)(saturate(texel.rgb) * 255.0 + 0.5);
    uint previous;
    interlockedAdd(bHistogram, c.r | (c.g << 8u) | (c.b << 16u), 1u, previous);
}

#elif defined(INPUTMAPS_COLORS)

USE_INTERLOCKED_BUFFER(bHistogram, 0);
USE_INTERLOCKED_BUFFER(bColors, 1);
USE_INTERLOCKED_BUFFER(bCounters, 2);
int uMaxColors;
// First and last count taken; a negative last means no upper bound.
int2 uCountRange;

COMPUTE(64, 1, 1)
{
    uint group = GROUP_ID.x + 32u * (GROUP_ID.y + 32u * GROUP_ID.z);
    uint first = (group * 64u + GROUP_INDEX) * 8u;
    for (uint i = 0u; i < 8u; ++i) {
        uint bin = first + i;
        uint count = interlockedLoad(bHistogram, bin);
        uint last = uCountRange.y < 0 ? 0xFFFFFFFFu : (uint)uCountRange.y;
        if (count == 0u || count < (uint)max(uCountRange.x, 0) || count > last)
            continue;
        uint found;
        interlockedAdd(bCounters, 1u, 1u, found);
        if (found >= (uint)uMaxColors)
            continue;
        uint slot;
        interlockedAdd(bCounters, 0u, 1u, slot);
        interlockedStore(bColors, slot * 4u + 0u, bin & 255u);
        interlockedStore(bColors, slot * 4u + 1u, (bin >> 8u) & 255u);
        interlockedStore(bColors, slot * 4u + 2u, (bin >> 16u) & 255u);
        interlockedStore(bColors, slot * 4u + 3u, count);
    }
}

#endif
