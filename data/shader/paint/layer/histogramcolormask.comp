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
//   GRADIENT_TEXELS_COUNT  counts the map's border texels (colormaskborder.h, steps
//                     uSearchRadius texels apart) into counter 0;
//   GRADIENT_TEXELS   writes them, at most uGradientTexelCapacity, as two words each
//                     (x | y << 16; first | second << 16): first is the index among the
//                     INPUTMAP_COLORS_COUNT palette colours of the region the texel is
//                     nearer to, second the other one, 0xFFFE where the neighbour's
//                     colour lies more than 3 steps a channel from every palette
//                     colour; counter 1 counts the records written (counter 2 hands out
//                     the slots). Thread order again: the reader sorts;
//   MASK_GRADIENT_TEXELS_CLEAR  fills the border mask uBorderMask with -1 (left to
//                     the mask's fragment pass);
//   MASK_GRADIENT_TEXELS  one thread per border texel of the (downscaled) list: each
//                     output texel it covers reads the map there and takes its share k
//                     of the first colour A against the second B (projection onto the
//                     line from B to A); the entries selecting A and B (uColorToEntry)
//                     take the shares k and 1 - k by their thresholds t (uEntryColors.w
//                     holds e^(4 t^2)), summed. Texels whose colours select no entry,
//                     that lack a second colour, or that read no blend of A and B
//                     (within 4 steps a channel, short of both ends) stay -1.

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

#elif defined(GRADIENT_TEXELS_COUNT) || defined(GRADIENT_TEXELS)

USE_INTERLOCKED_BUFFER(bCounters, 0);
#ifdef GRADIENT_TEXELS
USE_INTERLOCKED_BUFFER(bTexels, 1);
int uGradientTexelCapacity;
#endif
USE_TEXTURE2D_NOSAMPLER(tInputMap);
int3 uInputMapColors[INPUTMAP_COLORS_COUNT];
int uSearchRadius;
int uRowOffset;
int2 uTextureSize;

int3 colorMaskAt(int2 t)
{
    vec4 texel = tInputMap.Load(int3(clamp(t, int2(0, 0), uTextureSize - int2(1, 1)), 0));
    return int3(saturate(texel.rgb) * 255.0 + 0.5);
}

#include "colormaskborder.h"

#ifdef GRADIENT_TEXELS
// The palette colour within 3 steps a channel, the nearest by summed steps; 0xFFFE
// for none.
uint colorMaskPaletteIndex(int3 c)
{
    uint found = 0xFFFEu;
    int best = 10;
    for (int i = 0; i < INPUTMAP_COLORS_COUNT; ++i) {
        int3 d = abs(c - uInputMapColors[i]);
        int sum = d.x + d.y + d.z;
        if (max(d.x, max(d.y, d.z)) <= 3 && sum < best) {
            best = sum;
            found = (uint)i;
        }
    }
    return found;
}
#endif

COMPUTE(16, 16, 1)
{
    int2 t = int2(DISPATCH_THREAD_ID.xy);
    if (t.x >= uTextureSize.x || t.y >= uTextureSize.y)
        return;
    int3 a, b;
    float share;
    if (!colorMaskBlend(t, colorMaskAt(t), uSearchRadius, a, b, share))
        return;
#ifdef GRADIENT_TEXELS_COUNT
    uint previous;
    interlockedAdd(bCounters, 0u, 1u, previous);
#else
    uint slot;
    interlockedAdd(bCounters, 2u, 1u, slot);
    if (slot >= (uint)uGradientTexelCapacity)
        return;
    uint ia = colorMaskPaletteIndex(a), ib = colorMaskPaletteIndex(b);
    uint first = share >= 0.5 ? ia : ib, second = share >= 0.5 ? ib : ia;
    if (first == 0xFFFEu) {
        first = second;
        second = 0xFFFEu;
    }
    interlockedStore(bTexels, slot * 2u, (uint)t.x | ((uint)(t.y + uRowOffset) << 16u));
    interlockedStore(bTexels, slot * 2u + 1u, first | (second << 16u));
    uint written;
    interlockedAdd(bCounters, 1u, 1u, written);
#endif
}

#elif defined(MASK_GRADIENT_TEXELS_CLEAR)

USE_LOADSTORE_TEXTURE2D(float, uBorderMask, 0);
int2 uOutputSize;

COMPUTE(16, 16, 1)
{
    if (DISPATCH_THREAD_ID.x < (uint)uOutputSize.x && DISPATCH_THREAD_ID.y < (uint)uOutputSize.y)
        uBorderMask[DISPATCH_THREAD_ID.xy] = -1.0;
}

#elif defined(MASK_GRADIENT_TEXELS)

USE_INTERLOCKED_BUFFER(bTexels, 0);
USE_LOADSTORE_TEXTURE2D(float, uBorderMask, 1);
USE_TEXTURE2D_NOSAMPLER(tInputMap);
int uGradientTexelCount;
int uColorToEntry[INPUTMAP_COLORS_COUNT];
vec3 uInputMapColors[INPUTMAP_COLORS_COUNT];
vec4 uEntryColors[USER_COLORS_COUNT];
int2 uOutputTexelsPerGradientTexel;
int2 uDownscaledSize;
int2 uOutputSize;
int2 uInputMapSize;

int3 colorMaskAt(int2 t)
{
    vec4 texel = tInputMap.Load(int3(clamp(t, int2(0, 0), uInputMapSize - int2(1, 1)), 0));
    return int3(saturate(texel.rgb) * 255.0 + 0.5);
}

#include "colormaskborder.h"

float colorMaskEntryShare(uint color, float share)
{
    if (color >= (uint)INPUTMAP_COLORS_COUNT || uColorToEntry[color] < 0)
        return 0.0;
    // The weight e^(4 t^2) back to the threshold t.
    float weight = max(uEntryColors[uColorToEntry[color]].w, 1.0);
    return colorMaskThresholdShare(sqrt(log(weight) * 0.25), share);
}

COMPUTE(256, 1, 1)
{
    if (DISPATCH_THREAD_ID.x >= (uint)uGradientTexelCount)
        return;
    uint position = interlockedLoad(bTexels, DISPATCH_THREAD_ID.x * 2u);
    uint colors = interlockedLoad(bTexels, DISPATCH_THREAD_ID.x * 2u + 1u);
    uint first = colors & 0xFFFFu, second = colors >> 16u;
    if (first >= (uint)INPUTMAP_COLORS_COUNT || second >= (uint)INPUTMAP_COLORS_COUNT)
        return;
    if (uColorToEntry[first] < 0 && uColorToEntry[second] < 0)
        return;
    vec3 colorA = uInputMapColors[first] * 255.0, colorB = uInputMapColors[second] * 255.0;
    vec3 d = colorA - colorB;
    float span = max(dot(d, d), 1.0);
    // The output texels of the border texel's cell of the downscaled grid.
    int2 cell = int2(int(position & 0xFFFFu), int(position >> 16u));
    int2 origin = cell * uOutputSize / max(uDownscaledSize, int2(1, 1));
    for (int y = 0; y < uOutputTexelsPerGradientTexel.y; ++y)
        for (int x = 0; x < uOutputTexelsPerGradientTexel.x; ++x) {
            int2 o = origin + int2(x, y);
            if (o.x >= uOutputSize.x || o.y >= uOutputSize.y)
                continue;
            // The map texel the fragment pass reads for this output texel.
            int2 m = int2((vec2(o) + 0.5) * vec2(uInputMapSize) / vec2(uOutputSize));
            vec3 c = vec3(colorMaskAt(m));
            float share = dot(c - colorB, d) / span;
            vec3 off = abs(colorB + share * d - c);
            // A texel of a region itself (or off the blend) is the fragment pass's.
            if (share <= 0.0 || share >= 1.0 || max(off.x, max(off.y, off.z)) > 4.0)
                continue;
            float mask = colorMaskEntryShare(first, share) + colorMaskEntryShare(second, 1.0 - share);
            uBorderMask[o] = saturate(mask);
        }
}

#endif
