// Queues the hybrid's bounce hits by the shading group of the sub-mesh each landed on
// (bTraceGeometryGroups), so that each group's material program runs over its own hits
// alone instead of over every pixel of the frame. A counting sort in four steps, by
// define:
//   HYBRID_SORT_CLEAR   one thread a group: its count and its cursor become zero;
//   HYBRID_SORT_COUNT   one thread a pixel: a live hit adds one to its group's count;
//   HYBRID_SORT_RANGES  one thread: each group's first place is the sum of the counts
//                       before it, and its dispatch arguments (64 hits a group, in rows
//                       past 65,535 groups) follow from its count;
//   HYBRID_SORT_PLACE   one thread a pixel: a live hit takes the next place of its
//                       group's range, and its pixel goes there.
// bTraceSortRanges holds four words a group: first place, count, cursor, unused; the
// sorted list and the arguments are laid out as the material programs' sorted hits read
// them (data/shader/mat/matTraceSurface.h: TRACE_SORTED_HITS). Within a group's range
// the order is the device's; each hit's shading depends on its own pixel alone.
USE_LOADSTORE_BUFFER(float4, bPathHits, 0);
USE_LOADSTORE_BUFFER(float4, bPathStates, 1);
USE_LOADSTORE_BUFFER(uint, bTraceSortedHits, 9);
USE_LOADSTORE_BUFFER(uint, bTraceSortRanges, 10);
USE_LOADSTORE_BUFFER(uint, bTraceSortArguments, 11);
USE_BUFFER(uint, bTraceGeometryGroups);

int4 uTraceSize;          // width, height
int uTraceSortCount;      // shading groups
int uTraceGeometryCount;  // traced sub-meshes

#if defined(HYBRID_SORT_CLEAR)
COMPUTE(64, 1, 1)
{
    uint g = DISPATCH_THREAD_ID.x;
    if (g >= uint(uTraceSortCount))
        return;
    bTraceSortRanges[4u * g + 1u] = 0u;
    bTraceSortRanges[4u * g + 2u] = 0u;
}
#elif defined(HYBRID_SORT_RANGES)
COMPUTE(1, 1, 1)
{
    uint first = 0u;
    for (uint g = 0u; g < uint(uTraceSortCount); ++g) {
        uint count = bTraceSortRanges[4u * g + 1u];
        bTraceSortRanges[4u * g] = first;
        first += count;
        // A dimension holds at most 65,535 groups: beyond that the groups go into rows,
        // and the shading rebuilds its index from both.
        uint groups = (count + 63u) / 64u;
        uint rows = max((groups + 65534u) / 65535u, 1u);
        bTraceSortArguments[3u * g] = (groups + rows - 1u) / rows;
        bTraceSortArguments[3u * g + 1u] = rows;
        bTraceSortArguments[3u * g + 2u] = 1u;
    }
}
#else
// The shading group of pixel p's live hit, or uTraceSortCount for none (a hit off every
// traced sub-mesh, or no hit).
uint hybridSortGroup(uint p)
{
    if (bPathStates[2u * p].w < 0.5)
        return uint(uTraceSortCount);
    uint g = asuint(bPathHits[2u * p].w);
    return g < uint(uTraceGeometryCount) ? min(bTraceGeometryGroups[g], uint(uTraceSortCount))
                                         : uint(uTraceSortCount);
}

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    uint group = hybridSortGroup(p);
    if (group >= uint(uTraceSortCount))
        return;
#ifdef HYBRID_SORT_COUNT
    uint ignored;
    InterlockedAdd(bTraceSortRanges[4u * group + 1u], 1u, ignored);
#else
    uint place;
    InterlockedAdd(bTraceSortRanges[4u * group + 2u], 1u, place);
    bTraceSortedHits[bTraceSortRanges[4u * group] + place] = p;
#endif
}
#endif
