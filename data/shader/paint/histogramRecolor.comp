// The recolor analysis of one channel, one pass per define:
//   INIT_HISTO          clears a tile's mean (4 words) and histogram buffers;
//   COMPUTE_INIT_HISTO  scans a tile: 32 bins per axis over the clamped colour (a grey
//                       channel: 256 bins of its level), and the tile's channel sums quantised by
//                       uBinScale with its texel count; with USE_PIXEL_MASK only the
//                       texels on the tile's UV islands;
//   ADD_HISTO_TILES     adds a tile's histogram into the build's histogram and its sums
//                       into the mean record (the first tile starts it, the last divides);
//   INIT_PS_DATA        turns the colour settings and the analysis into the recolor
//                       pixel shader's records (see below);
//   COMPUTE_INIT_ANALYSE_HISTO, COMPUTE_ANALYSE_HISTO, COMPUTE_ANALYSE_HISTO_END,
//   SORT_MAIN_COLORS    find up to MAIN_COLORS_COUNT main colours (peaks of the histogram
//                       holding at least 1/256 of the texels, each peak's 7^3 bin block
//                       taken out before the next search), sort them by share, write
//                       the slot tables of every colour count and fill the panel's words
//                       (see their section);
//   COMPUTE_ANALYSE_HISTO_EXPAND_START  grows the slots the user shows over the main
//                       colours past them (see its section);
//   TARGET_COLORS_LINK  moves the user's edited colour settings to the new slots of the
//                       colours they were made for (see its section).
// Every buffer is a block of 32-bit words (records hold no padded vectors).

#define HR_BINS_PER_AXIS 32u
#define HR_BINS (HR_BINS_PER_AXIS * HR_BINS_PER_AXIS * HR_BINS_PER_AXIS)
// A grey channel counts its level in 256 bins, the first words of the same buffer; a
// peak there takes out the bins within HR_GREY_RADIUS before the next search.
#define HR_GREY_BINS 256u
#define HR_GREY_RADIUS 8
#define HR_MAIN_COLOR_WORDS 14u
#define HR_GROUP_WORDS 41u
#define HR_COLOR_DATA_WORDS 17u
// The main-colour record's word naming the slot whose settings it follows (slot + 1; 0
// for its own).
#define HR_MAIN_COLOR_FOLLOWS 13u

int uBinScale;
int uFirstTile;
int uLastTile;
int uWidth;
int uHeight;

#if defined(INIT_HISTO)

USE_INTERLOCKED_BUFFER(bTileMean, 0);
USE_INTERLOCKED_BUFFER(bTileHisto, 1);

// 128 groups of 64 threads, four words each.
COMPUTE(64, 1, 1)
{
    uint group = GROUP_ID.x + 8u * (GROUP_ID.y + 4u * GROUP_ID.z);
    uint thread = group * 64u + GROUP_INDEX;
    for (uint i = 0u; i < 4u; ++i)
        interlockedStore(bTileHisto, thread * 4u + i, 0u);
    if (thread < 4u)
        interlockedStore(bTileMean, thread, 0u);
}

#elif defined(COMPUTE_INIT_HISTO)

USE_INTERLOCKED_BUFFER(bTileMean, 0);
USE_INTERLOCKED_BUFFER(bTileHisto, 1);
USE_TEXTURE2D_NOSAMPLER(tInput);
#ifdef USE_PIXEL_MASK
// The tile's UV islands (red 1 on them, 0 elsewhere, the input's size): texels off the
// mesh are not counted.
USE_TEXTURE2D_NOSAMPLER(tPixelMask);
#endif

// One group per 32 x 32 texels, each thread a 4 x 4 block; the bounds test keeps the
// grid's overhang out.
COMPUTE(8, 8, 1)
{
    uint3 sums = uint3(0u, 0u, 0u);
    uint count = 0u;
    uint2 origin = GROUP_ID.xy * 32u + GROUP_THREAD_ID.xy * 4u;
    for (uint y = 0u; y < 4u; ++y) {
        for (uint x = 0u; x < 4u; ++x) {
            uint2 p = origin + uint2(x, y);
            if (p.x >= (uint)uWidth || p.y >= (uint)uHeight)
                continue;
#ifdef USE_PIXEL_MASK
            if (tPixelMask.Load(int3((int)p.x, (int)p.y, 0)).r < 0.5)
                continue;
#endif
            float4 texel = tInput.Load(int3((int)p.x, (int)p.y, 0));
#ifdef IS_GRAYSCALE
            float3 c = saturate(texel.rrr);
#else
            float3 c = saturate(texel.rgb);
#endif
            uint previous;
#ifdef IS_GRAYSCALE
            // A grey channel's levels in 256 bins (words 0-255).
            interlockedAdd(bTileHisto, min((uint)(c.r * (float)HR_GREY_BINS), HR_GREY_BINS - 1u), 1u, previous);
#else
            uint3 bin = min((uint3)(c * (float)HR_BINS_PER_AXIS), uint3(31u, 31u, 31u));
            interlockedAdd(bTileHisto, bin.r + HR_BINS_PER_AXIS * (bin.g + HR_BINS_PER_AXIS * bin.b), 1u, previous);
#endif
            sums += (uint3)(c * (float)uBinScale + 0.5);
            count += 1u;
        }
    }
    if (count == 0u)
        return;
    uint previous;
    interlockedAdd(bTileMean, 0u, sums.r, previous);
    interlockedAdd(bTileMean, 1u, sums.g, previous);
    interlockedAdd(bTileMean, 2u, sums.b, previous);
    interlockedAdd(bTileMean, 3u, count, previous);
}

#elif defined(ADD_HISTO_TILES)

USE_INTERLOCKED_BUFFER(bTileMean, 0);
USE_INTERLOCKED_BUFFER(bTileHisto, 1);
USE_INTERLOCKED_BUFFER(bHisto, 2);
USE_INTERLOCKED_BUFFER(bMean, 3);

// 128 groups of 64 threads, four bins each; each word has one writer.
COMPUTE(64, 1, 1)
{
    uint group = GROUP_ID.x + 8u * (GROUP_ID.y + 4u * GROUP_ID.z);
    uint thread = group * 64u + GROUP_INDEX;
    for (uint i = 0u; i < 4u; ++i) {
        uint word = thread * 4u + i;
        interlockedStore(bHisto, word, interlockedLoad(bHisto, word) + interlockedLoad(bTileHisto, word));
    }
    if (thread != 0u)
        return;
    // Mean record: words 0-2 the colour, 3-5 the stored colour, 6-8 its HSV, 9 the count.
    float3 sum = uFirstTile != 0 ? float3(0.0, 0.0, 0.0)
                                 : asfloat(uint3(interlockedLoad(bMean, 0u), interlockedLoad(bMean, 1u),
                                                 interlockedLoad(bMean, 2u)));
    uint total = uFirstTile != 0 ? 0u : interlockedLoad(bMean, 9u);
    uint4 tile = uint4(interlockedLoad(bTileMean, 0u), interlockedLoad(bTileMean, 1u),
                       interlockedLoad(bTileMean, 2u), interlockedLoad(bTileMean, 3u));
    sum += (float3)tile.rgb / (float)max(uBinScale, 1);
    total += tile.a;
    if (uLastTile != 0) {
        float3 mean = total > 0u ? sum / (float)total : float3(0.0, 0.0, 0.0);
        float hi = max(mean.r, max(mean.g, mean.b));
        float lo = min(mean.r, min(mean.g, mean.b));
        float d = hi - lo;
        float h = 0.0;
        if (d > 0.0) {
            if (hi == mean.r)
                h = frac((mean.g - mean.b) / d / 6.0 + 1.0);
            else if (hi == mean.g)
                h = ((mean.b - mean.r) / d + 2.0) / 6.0;
            else
                h = ((mean.r - mean.g) / d + 4.0) / 6.0;
        }
        float3 hsv = float3(h, hi > 0.0 ? d / hi : 0.0, hi);
        for (uint k = 0u; k < 3u; ++k) {
            interlockedStore(bMean, k, asuint(mean[k]));
            interlockedStore(bMean, 3u + k, asuint(mean[k]));
            interlockedStore(bMean, 6u + k, asuint(hsv[k]));
        }
    } else {
        for (uint k = 0u; k < 3u; ++k)
            interlockedStore(bMean, k, asuint(sum[k]));
    }
    interlockedStore(bMean, 9u, total);
}

#elif defined(COMPUTE_INIT_ANALYSE_HISTO) || defined(COMPUTE_ANALYSE_HISTO) || defined(COMPUTE_ANALYSE_HISTO_END) || \
    defined(SORT_MAIN_COLORS)

// The main-colour search as typed passes over one build's histogram (its own copy):
//   COMPUTE_INIT_ANALYSE_HISTO  clears the search record bMain;
//   then for iteration k = 0..MAIN_COLORS_COUNT - 1:
//     COMPUTE_ANALYSE_HISTO      one group per slice of HR_SLICE_BINS bins writes the
//                                slice's highest count and its first bin holding it;
//     COMPUTE_ANALYSE_HISTO_END  takes the highest of the slices (the first bin of
//                                equal ones, as one scan in bin order finds), and
//                                records it as main colour k when it holds at least
//                                1/256 of the texels: the count-weighted centre of its
//                                3^3 neighbourhood, with that neighbourhood's count as
//                                its share; its 7^3 bin block is emptied before the
//                                next iteration. An empty histogram or a smaller peak
//                                ends the search (later iterations do nothing);
//   SORT_MAIN_COLORS            sorts the found colours by share, writes the slot
//                               tables of every colour count and fills the panel.
// bMain: word 0 the colours found, 1 set once the search ended, then per colour k
// words 4 + 4k .. 6 + 4k its colour and 7 + 4k its share. bPeaks: per slice its count
// and bin.

USE_INTERLOCKED_BUFFER(bHisto, 0);
USE_INTERLOCKED_BUFFER(bMean, 1);
USE_INTERLOCKED_BUFFER(bSorted, 2);
USE_INTERLOCKED_BUFFER(bGroups, 3);
USE_INTERLOCKED_BUFFER(bUI, 4);
USE_INTERLOCKED_BUFFER(bMain, 5);
USE_INTERLOCKED_BUFFER(bPeaks, 6);

int uIteration;

#define HR_RADIUS 3

int3 hrBinCoords(uint bin)
{
    return int3((int)(bin % HR_BINS_PER_AXIS), (int)((bin / HR_BINS_PER_AXIS) % HR_BINS_PER_AXIS),
                (int)(bin / (HR_BINS_PER_AXIS * HR_BINS_PER_AXIS)));
}

uint hrBinIndex(int3 q)
{
    return (uint)q.x + HR_BINS_PER_AXIS * ((uint)q.y + HR_BINS_PER_AXIS * (uint)q.z);
}

float3 hrHsv(float3 c)
{
    float hi = max(c.r, max(c.g, c.b));
    float d = hi - min(c.r, min(c.g, c.b));
    float h = 0.0;
    if (d > 0.0) {
        if (hi == c.r)
            h = frac((c.g - c.b) / d / 6.0 + 1.0);
        else if (hi == c.g)
            h = ((c.b - c.r) / d + 2.0) / 6.0;
        else
            h = ((c.r - c.g) / d + 4.0) / 6.0;
    }
    return float3(h, hi > 0.0 ? d / hi : 0.0, hi);
}

#define HR_SLICE_BINS 128u
#define HR_SLICES (HR_BINS / HR_SLICE_BINS)

#if defined(COMPUTE_INIT_ANALYSE_HISTO)

COMPUTE(1, 1, 1)
{
    [loop] for (uint i = 0u; i < 4u + 4u * MAIN_COLORS_COUNT; ++i)
        interlockedStore(bMain, i, 0u);
}

#elif defined(COMPUTE_ANALYSE_HISTO)

// One thread a slice: the slices hold no state of their own between iterations.
COMPUTE(1, 1, 1)
{
    uint slice = GROUP_ID.x;
    if (slice >= HR_SLICES || interlockedLoad(bMain, 1u) != 0u)
        return;
    uint peak = 0u, peakBin = slice * HR_SLICE_BINS;
    [loop] for (uint bin = slice * HR_SLICE_BINS; bin < (slice + 1u) * HR_SLICE_BINS; ++bin) {
        uint n = interlockedLoad(bHisto, bin);
        if (n > peak) {
            peak = n;
            peakBin = bin;
        }
    }
    interlockedStore(bPeaks, 2u * slice, peak);
    interlockedStore(bPeaks, 2u * slice + 1u, peakBin);
}

#elif defined(COMPUTE_ANALYSE_HISTO_END)

COMPUTE(1, 1, 1)
{
    uint k = (uint)uIteration;
    if (k >= MAIN_COLORS_COUNT || interlockedLoad(bMain, 1u) != 0u)
        return;
    uint total = interlockedLoad(bMean, 9u);
    uint peak = 0u, peakBin = 0u;
    [loop] for (uint slice = 0u; slice < HR_SLICES; ++slice) {
        uint n = interlockedLoad(bPeaks, 2u * slice);
        if (n > peak) {
            peak = n;
            peakBin = interlockedLoad(bPeaks, 2u * slice + 1u);
        }
    }
    if (peak == 0u) {
        interlockedStore(bMain, 1u, 1u);
        return;
    }
#ifdef IS_GRAYSCALE
    // The peak's level: the count-weighted centre of its bin and the two beside it.
    int g = (int)min(peakBin, HR_GREY_BINS - 1u);
    float weightedLevel = 0.0;
    uint aroundLevel = 0u;
    [loop] for (int b = max(g - 1, 0); b <= min(g + 1, (int)HR_GREY_BINS - 1); ++b) {
        uint n = interlockedLoad(bHisto, (uint)b);
        aroundLevel += n;
        weightedLevel += ((float)b + 0.5) * (float)n;
    }
    if ((float)aroundLevel * 256.0 < (float)total) {
        interlockedStore(bMain, 1u, 1u);
        return;
    }
    float level = weightedLevel / ((float)aroundLevel * (float)HR_GREY_BINS);
    [loop] for (uint j = 0u; j < 3u; ++j)
        interlockedStore(bMain, 4u + 4u * k + j, asuint(level));
    interlockedStore(bMain, 7u + 4u * k, aroundLevel);
    interlockedStore(bMain, 0u, k + 1u);
    [loop] for (int b = max(g - HR_GREY_RADIUS, 0); b <= min(g + HR_GREY_RADIUS, (int)HR_GREY_BINS - 1); ++b)
        interlockedStore(bHisto, (uint)b, 0u);
#else
    // The peak's colour: the count-weighted centre of its 3^3 neighbourhood.
    int3 centre = hrBinCoords(peakBin);
    int3 lo = max(centre - int3(1, 1, 1), int3(0, 0, 0));
    int3 hi = min(centre + int3(1, 1, 1), int3(31, 31, 31));
    float3 weighted = float3(0.0, 0.0, 0.0);
    uint around = 0u;
    [loop] for (int z = lo.z; z <= hi.z; ++z)
        [loop] for (int y = lo.y; y <= hi.y; ++y)
            [loop] for (int x = lo.x; x <= hi.x; ++x) {
                uint n = interlockedLoad(bHisto, hrBinIndex(int3(x, y, z)));
                around += n;
                weighted += (float3(x, y, z) + 0.5) * (float)n;
            }
    if ((float)around * 256.0 < (float)total) {
        interlockedStore(bMain, 1u, 1u);
        return;
    }
    float3 c = weighted / ((float)around * (float)HR_BINS_PER_AXIS);
    [loop] for (uint j = 0u; j < 3u; ++j)
        interlockedStore(bMain, 4u + 4u * k + j, asuint(c[j]));
    interlockedStore(bMain, 7u + 4u * k, around);
    interlockedStore(bMain, 0u, k + 1u);
    lo = max(centre - int3(HR_RADIUS, HR_RADIUS, HR_RADIUS), int3(0, 0, 0));
    hi = min(centre + int3(HR_RADIUS, HR_RADIUS, HR_RADIUS), int3(31, 31, 31));
    [loop] for (int z = lo.z; z <= hi.z; ++z)
        [loop] for (int y = lo.y; y <= hi.y; ++y)
            [loop] for (int x = lo.x; x <= hi.x; ++x)
                interlockedStore(bHisto, hrBinIndex(int3(x, y, z)), 0u);
#endif
}

#else  // SORT_MAIN_COLORS

COMPUTE(1, 1, 1)
{
    uint total = interlockedLoad(bMean, 9u);
    float3 sColors[MAIN_COLORS_COUNT];
    uint sShares[MAIN_COLORS_COUNT];
    uint found = min(interlockedLoad(bMain, 0u), MAIN_COLORS_COUNT);
    [loop] for (uint k = 0u; k < MAIN_COLORS_COUNT; ++k) {
        sColors[k] = float3(asfloat(interlockedLoad(bMain, 4u + 4u * k)), asfloat(interlockedLoad(bMain, 5u + 4u * k)),
                            asfloat(interlockedLoad(bMain, 6u + 4u * k)));
        sShares[k] = interlockedLoad(bMain, 7u + 4u * k);
    }

    // Largest share first (insertion sort; ties keep the search order).
    uint order[MAIN_COLORS_COUNT];
    [loop] for (uint i = 0u; i < MAIN_COLORS_COUNT; ++i)
        order[i] = i;
    [loop] for (uint i = 1u; i < found; ++i) {
        uint moving = order[i];
        uint j = i;
        while (j > 0u && sShares[order[j - 1u]] < sShares[moving]) {
            order[j] = order[j - 1u];
            --j;
        }
        order[j] = moving;
    }
    uint proposed = 0u;
    [loop] for (uint i = 0u; i < MAIN_COLORS_COUNT; ++i) {
        uint base = i * HR_MAIN_COLOR_WORDS;
        float3 c = i < found ? sColors[order[i]] : float3(0.0, 0.0, 0.0);
        float3 hsv = hrHsv(c);
        uint share = i < found ? sShares[order[i]] : 0u;
        [loop] for (uint k = 0u; k < 3u; ++k) {
            interlockedStore(bSorted, base + k, asuint(c[k]));
            interlockedStore(bSorted, base + 7u + k, asuint(hsv[k]));
        }
        interlockedStore(bSorted, base + 3u, share);
        [loop] for (uint k = 4u; k < 7u; ++k)
            interlockedStore(bSorted, base + k, 0u);
        [loop] for (uint k = 10u; k < HR_MAIN_COLOR_WORDS; ++k)
            interlockedStore(bSorted, base + k, 0u);
        // A colour holding at least 1/20 of the texels is worth its own slot.
        if (i < found && (float)share * 20.0 >= (float)total)
            proposed = i + 1u;
    }

    // Group tables, one per colour count m: words 0-9 the sorted colours 0-9; 10-19 per
    // slot the main colour it shows (-1 past the last); 20-29 per main colour the slot it
    // holds at this count (-1 when it has none); 30-39 the shares; 40 the slots in use.
    // Slot i shows main colour i, so a count change carries each colour's settings along.
    [loop] for (uint m = 1u; m <= MAIN_COLORS_COUNT; ++m) {
        uint base = (m - 1u) * HR_GROUP_WORDS;
        uint inUse = min(m, found);
        [loop] for (uint i = 0u; i < MAIN_COLORS_COUNT; ++i) {
            int slot = i < inUse ? (int)i : -1;
            interlockedStore(bGroups, base + i, i);
            interlockedStore(bGroups, base + 10u + i, asuint(slot));
            interlockedStore(bGroups, base + 20u + i, asuint(slot));
            interlockedStore(bGroups, base + 30u + i, i < found ? sShares[order[i]] : 0u);
        }
        interlockedStore(bGroups, base + 40u, inUse);
    }

    // The panel's words: mean, counts, fresh flags, swatches, primary colour.
    [loop] for (uint k = 0u; k < 3u; ++k)
        interlockedStore(bUI, k, interlockedLoad(bMean, k));
    interlockedStore(bUI, 3u, found);
    interlockedStore(bUI, 4u, found);
    interlockedStore(bUI, 5u, max(proposed, min(found, 1u)));
    [loop] for (uint s = 0u; s < MAIN_COLORS_COUNT; ++s)
        interlockedStore(bUI, 7u + s, 1u);
    interlockedStore(bUI, 18u, 1u);
    [loop] for (uint s = 0u; s < found; ++s)
        [loop] for (uint k = 0u; k < 3u; ++k)
            interlockedStore(bUI, 19u + 3u * s + k, asuint(sColors[order[s]][k]));
    [loop] for (uint k = 0u; k < 3u; ++k)
        interlockedStore(bUI, 72u + k, found > 0u ? asuint(sColors[order[0]][k]) : interlockedLoad(bMean, k));
}

#endif

#elif defined(COMPUTE_ANALYSE_HISTO_EXPAND_START)

// The expansion for the user's colour count n: every main colour found past the n shown
// slots joins the shown slot of the nearest colour (squared distance; the first of
// equal ones), so its texels follow that slot's settings; word 13 of each main-colour
// record names the slot it follows (slot + 1; the shown ones name their own, colours
// not found 0).
USE_INTERLOCKED_BUFFER(bSorted, 0);
USE_INTERLOCKED_BUFFER(bUI, 1);

int uColorCount;

float3 hrSortedColor(uint j)
{
    uint base = j * HR_MAIN_COLOR_WORDS;
    return asfloat(uint3(interlockedLoad(bSorted, base), interlockedLoad(bSorted, base + 1u),
                         interlockedLoad(bSorted, base + 2u)));
}

COMPUTE(1, 1, 1)
{
    uint found = min(interlockedLoad(bUI, 4u), MAIN_COLORS_COUNT);
    uint shown = min((uint)max(uColorCount, 1), found);
    [loop] for (uint j = 0u; j < MAIN_COLORS_COUNT; ++j) {
        uint follows = 0u;
        if (j < shown) {
            follows = j + 1u;
        } else if (j < found) {
            float3 c = hrSortedColor(j);
            float best = 1e30;
            [loop] for (uint s = 0u; s < shown; ++s) {
                float3 d = c - hrSortedColor(s);
                float e = dot(d, d);
                if (e < best) {
                    best = e;
                    follows = s + 1u;
                }
            }
        }
        interlockedStore(bSorted, j * HR_MAIN_COLOR_WORDS + HR_MAIN_COLOR_FOLLOWS, follows);
    }
}

#elif defined(TARGET_COLORS_LINK)

// The target link after a new analysis: each edited colour setting (a target, invert or
// a contrast other than 1) claims the new main colour nearest the colour it was made
// for: its reference, else the swatch the user saw at its slot (bSeen, the panel record
// of the analysis before; that swatch becomes its reference). The nearest claims are
// served first (the first of equal ones in slot, then colour order), one setting a
// colour. A setting moves to the slot of the colour it won with that colour as its
// reference; a slot it left that nothing moved into is reset. bColorsData: the ten
// settings (17 words each) rewritten in place, then word 170 set when one moved.
USE_INTERLOCKED_BUFFER(bColorsData, 0);
USE_INTERLOCKED_BUFFER(bSeen, 1);
USE_INTERLOCKED_BUFFER(bUI, 2);

COMPUTE(1, 1, 1)
{
    uint seenCount = min(interlockedLoad(bSeen, 4u), MAIN_COLORS_COUNT);
    uint nowCount = min(interlockedLoad(bUI, 4u), MAIN_COLORS_COUNT);
    interlockedStore(bColorsData, 10u * HR_COLOR_DATA_WORDS, 0u);
    if (nowCount == 0u)
        return;
    uint words[10u * HR_COLOR_DATA_WORDS];
    [loop] for (uint w = 0u; w < 10u * HR_COLOR_DATA_WORDS; ++w)
        words[w] = interlockedLoad(bColorsData, w);
    bool edited[10];
    float3 refs[10];
    [loop] for (uint s = 0u; s < 10u; ++s) {
        uint base = s * HR_COLOR_DATA_WORDS;
        edited[s] = false;
        refs[s] = float3(0.0, 0.0, 0.0);
        bool changes = words[base + 5u] != 0u || words[base + 7u] != 0u ||
                       abs(asfloat(words[base + 4u]) - 1.0) >= 1.1920929e-7;
        if (!changes)
            continue;
        float3 ref = asfloat(uint3(words[base + 12u], words[base + 13u], words[base + 14u]));
        if (!(ref.x >= 0.0 && ref.y >= 0.0 && ref.z >= 0.0)) {
            if (s >= seenCount)
                continue;
            [loop] for (uint k = 0u; k < 3u; ++k)
                words[base + 12u + k] = interlockedLoad(bSeen, 19u + 3u * s + k);
            ref = asfloat(uint3(words[base + 12u], words[base + 13u], words[base + 14u]));
        }
        edited[s] = true;
        refs[s] = ref;
    }
    int dest[10];
    bool taken[10];
    [loop] for (uint i = 0u; i < 10u; ++i) {
        dest[i] = -1;
        taken[i] = false;
    }
    [loop] for (uint round = 0u; round < 10u; ++round) {
        float best = 1e30;
        int bs = -1, bt = -1;
        [loop] for (uint s = 0u; s < 10u; ++s) {
            if (!edited[s] || dest[s] >= 0)
                continue;
            [loop] for (uint t = 0u; t < nowCount; ++t) {
                if (taken[t])
                    continue;
                float3 swatch = asfloat(uint3(interlockedLoad(bUI, 19u + 3u * t), interlockedLoad(bUI, 20u + 3u * t),
                                              interlockedLoad(bUI, 21u + 3u * t)));
                float3 d = refs[s] - swatch;
                float e = dot(d, d);
                if (e < best) {
                    best = e;
                    bs = (int)s;
                    bt = (int)t;
                }
            }
        }
        if (bs < 0)
            break;
        dest[bs] = bt;
        taken[bt] = true;
    }
    uint moved = 0u;
    [loop] for (uint s = 0u; s < 10u; ++s) {
        uint base = s * HR_COLOR_DATA_WORDS;
        bool reset = dest[s] >= 0 && (uint)dest[s] != s && !taken[s];
        [loop] for (uint w = 0u; w < HR_COLOR_DATA_WORDS; ++w) {
            uint v = words[base + w];
            if (reset) {
                // Reset as a main colour's setting: its colours kept.
                if (w == 3u)
                    v = asuint(0.0);
                else if (w == 4u)
                    v = asuint(1.0);
                else if (w == 5u || w == 7u || w == 11u)
                    v = 0u;
                else if (w == 6u)
                    v = 1u;
                else if (w >= 12u)
                    v = asuint(-1.0);
            }
            interlockedStore(bColorsData, base + w, v);
        }
    }
    [loop] for (uint s = 0u; s < 10u; ++s) {
        if (dest[s] < 0)
            continue;
        uint t = (uint)dest[s];
        uint from = s * HR_COLOR_DATA_WORDS, to = t * HR_COLOR_DATA_WORDS;
        [loop] for (uint w = 0u; w < HR_COLOR_DATA_WORDS; ++w)
            interlockedStore(bColorsData, to + w, words[from + w]);
        // The setting follows its colour as the colour drifts.
        [loop] for (uint k = 0u; k < 3u; ++k)
            interlockedStore(bColorsData, to + 12u + k, interlockedLoad(bUI, 19u + 3u * t + k));
        if (t != s)
            moved = 1u;
    }
    interlockedStore(bColorsData, 10u * HR_COLOR_DATA_WORDS, moved);
}

#elif defined(INIT_PS_DATA)

USE_INTERLOCKED_BUFFER(bColors, 0);
USE_INTERLOCKED_BUFFER(bSorted, 1);
USE_INTERLOCKED_BUFFER(bMean, 2);
USE_INTERLOCKED_BUFFER(bUI, 3);
USE_INTERLOCKED_BUFFER(bShaderColors, 4);
USE_INTERLOCKED_BUFFER(bShaderGlobal, 5);

int uMode;
int uSlots;

// Colour setting words: target 0-2, tolerance 3, contrast 4, has-target 5, visible 6,
// invert 7, custom 8-10, has-custom 11. Pixel-shader colour record s (16 words): source
// 0-2, result colour 3-5, tolerance 6, contrast 7, takes part 8, invert 9, changes 10.
// Global record: records in use 0, mode 1.
//   mode 0: one record per detected main colour; the first uSlots carry their settings,
//           a colour past them those of the slot it follows (word 13 of its main-colour
//           record, the target moved by the colours' offset), the others stay as they
//           are (they anchor their own texels);
//   mode 1: one record per custom colour below uSlots that has its source set;
//   modes 2 and 3: one record from the global setting, relative to the mean (2) or the
//           most common colour (3).
COMPUTE(1, 1, 1)
{
    uint detected = interlockedLoad(bUI, 4u);
    uint used = 0u;
    [loop] for (uint s = 0u; s < MAIN_COLORS_COUNT; ++s) {
        uint setting = (uMode >= 2) ? 0u : s;
        uint base = setting * HR_COLOR_DATA_WORDS;
        float3 source = float3(0.0, 0.0, 0.0);
        bool part = false;
        bool own = true;
        // A main colour past the shown slots follows the slot it was grown into (the
        // expand pass): that slot's settings, its target moved by the colours' offset.
        float3 offset = float3(0.0, 0.0, 0.0);
        if (uMode == 0) {
            part = s < detected;
            own = s < (uint)uSlots;
            source = asfloat(uint3(interlockedLoad(bSorted, s * HR_MAIN_COLOR_WORDS), interlockedLoad(bSorted, s * HR_MAIN_COLOR_WORDS + 1u),
                                   interlockedLoad(bSorted, s * HR_MAIN_COLOR_WORDS + 2u)));
            uint follows = interlockedLoad(bSorted, s * HR_MAIN_COLOR_WORDS + HR_MAIN_COLOR_FOLLOWS);
            if (!own && follows >= 1u && follows <= (uint)uSlots && follows <= MAIN_COLORS_COUNT && follows - 1u != s) {
                uint g = follows - 1u;
                setting = g;
                base = g * HR_COLOR_DATA_WORDS;
                own = true;
                offset = source - asfloat(uint3(interlockedLoad(bSorted, g * HR_MAIN_COLOR_WORDS),
                                                interlockedLoad(bSorted, g * HR_MAIN_COLOR_WORDS + 1u),
                                                interlockedLoad(bSorted, g * HR_MAIN_COLOR_WORDS + 2u)));
            }
        } else if (uMode == 1) {
            part = s < (uint)uSlots && interlockedLoad(bColors, base + 11u) != 0u;
            source = asfloat(uint3(interlockedLoad(bColors, base + 8u), interlockedLoad(bColors, base + 9u),
                                   interlockedLoad(bColors, base + 10u)));
        } else if (s == 0u) {
            part = true;
            uint from = (uMode == 3 && detected > 0u) ? 0u : 0xFFFFFFFFu;
            source = from == 0u ? asfloat(uint3(interlockedLoad(bSorted, 0u), interlockedLoad(bSorted, 1u), interlockedLoad(bSorted, 2u)))
                                : asfloat(uint3(interlockedLoad(bMean, 0u), interlockedLoad(bMean, 1u), interlockedLoad(bMean, 2u)));
        }
        bool visible = own ? interlockedLoad(bColors, base + 6u) != 0u : true;
        bool hasTarget = own && interlockedLoad(bColors, base + 5u) != 0u;
        bool invert = own && interlockedLoad(bColors, base + 7u) != 0u;
        float contrast = own ? asfloat(interlockedLoad(bColors, base + 4u)) : 1.0;
        float tolerance = own ? asfloat(interlockedLoad(bColors, base + 3u)) : 0.0;
        float3 result = hasTarget ? asfloat(uint3(interlockedLoad(bColors, base), interlockedLoad(bColors, base + 1u),
                                                  interlockedLoad(bColors, base + 2u))) + offset
                                  : source;
        bool changes = hasTarget || invert || abs(contrast - 1.0) >= 1.1920929e-7;
        uint record = s * 16u;
        [loop] for (uint k = 0u; k < 3u; ++k) {
            interlockedStore(bShaderColors, record + k, asuint(source[k]));
            interlockedStore(bShaderColors, record + 3u + k, asuint(result[k]));
        }
        interlockedStore(bShaderColors, record + 6u, asuint(tolerance));
        interlockedStore(bShaderColors, record + 7u, asuint(contrast));
        interlockedStore(bShaderColors, record + 8u, (part && visible) ? 1u : 0u);
        interlockedStore(bShaderColors, record + 9u, invert ? 1u : 0u);
        interlockedStore(bShaderColors, record + 10u, changes ? 1u : 0u);
        [loop] for (uint k = 11u; k < 16u; ++k)
            interlockedStore(bShaderColors, record + k, 0u);
        if (part)
            used = s + 1u;
    }
    interlockedStore(bShaderGlobal, 0u, used);
    interlockedStore(bShaderGlobal, 1u, (uint)uMode);
    [loop] for (uint k = 2u; k < 8u; ++k)
        interlockedStore(bShaderGlobal, k, 0u);
}

#endif
