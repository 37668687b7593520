// Sorts the live hits of the path tracer by the shading group of the sub-mesh they
// landed on (bTraceGeometryGroups), so that each group's material program runs over its
// own hits only instead of over every pixel.
// The keys are sorted by the radix sort (render/trace/ParallelSort.h); these steps,
// by define, lay the keys out before it and turn its result into each sub-mesh's range
// and dispatch arguments after it:
//   TRACE_SORT_CLEAR   one thread a group: its range becomes empty;
//   TRACE_SORT_KEYS    one thread a queued live path (tracePathQueue.h): the group of
//                      its hit (uTraceSortCount for none) and its pixel go to its
//                      place in the first key and value buffers;
//   TRACE_SORT_BOUNDS  one thread a place of the sorted list (pair uTraceSortPair): the
//                      first and last place of a run of one key mark its group's
//                      range, and the place's pixel goes to the sorted hits;
//   TRACE_SORT_RANGES  one thread a group: its count from its range's ends, and its
//                      dispatch arguments (64 hits a group, in rows past 65,535 groups).
// bTraceSortRanges holds four words a group: first place, count (the end until the
// ranges step), two unused. The sort is stable: within a group's range the hits keep
// the queue's order, which is the device's.
USE_LOADSTORE_BUFFER(float4, bPathHits, 0);
USE_LOADSTORE_BUFFER(float4, bPathStates, 1);
USE_LOADSTORE_BUFFER(uint, bTraceSortedHits, 9);
USE_LOADSTORE_BUFFER(uint, bTraceSortRanges, 10);
USE_LOADSTORE_BUFFER(uint, bTraceSortArguments, 11);
#if defined(TRACE_SORT_KEYS) || defined(TRACE_SORT_BOUNDS)
USE_LOADSTORE_TYPEDBUFFER(uint, bTraceSortKeys0, 16);
USE_LOADSTORE_TYPEDBUFFER(uint, bTraceSortKeys1, 17);
USE_LOADSTORE_TYPEDBUFFER(uint, bTraceSortValues0, 18);
USE_LOADSTORE_TYPEDBUFFER(uint, bTraceSortValues1, 19);
#endif

int4 uTraceSize;     // width, height
int uTraceSortCount; // shading groups
int uTraceSortPair;  // the pair that holds the sorted keys and values

#if defined(TRACE_SORT_CLEAR) || defined(TRACE_SORT_RANGES)
COMPUTE(64, 1, 1)
{
    uint g = DISPATCH_THREAD_ID.x;
    if (g >= uint(uTraceSortCount))
        return;
#ifdef TRACE_SORT_CLEAR
    bTraceSortRanges[4u * g] = 0u;
    bTraceSortRanges[4u * g + 1u] = 0u;
#else
    uint first = bTraceSortRanges[4u * g];
    uint end = bTraceSortRanges[4u * g + 1u];
    uint count = end > first ? end - first : 0u;
    bTraceSortRanges[4u * g + 1u] = count;
    // A dimension holds at most 65,535 groups (a 2048 x 2048 view on one sub-mesh
    // needs 65,536): beyond that the groups go into rows, and the shading rebuilds its
    // index from both.
    uint groups = (count + 63u) / 64u;
    uint rows = max((groups + 65534u) / 65535u, 1u);
    bTraceSortArguments[3u * g] = (groups + rows - 1u) / rows;
    bTraceSortArguments[3u * g + 1u] = rows;
    bTraceSortArguments[3u * g + 2u] = 1u;
#endif
}
#else
#include "data/shader/trace/tracePathQueue.h"

#ifdef TRACE_SORT_KEYS
USE_BUFFER(uint, bTraceGeometryGroups);
int uTraceGeometryCount;

// The shading group of pixel p's live hit, or uTraceSortCount for none.
uint traceSortKey(uint p)
{
    float4 state = bPathStates[2u * p];
    uint g = asuint(bPathHits[2u * p].w);
    uint group = g < uint(uTraceGeometryCount) ? bTraceGeometryGroups[g] : uint(uTraceSortCount);
    return state.w >= 0.5 ? min(group, uint(uTraceSortCount)) : uint(uTraceSortCount);
}
#else
uint traceSortKeyAt(uint i) { return uTraceSortPair == 0 ? bTraceSortKeys0[i] : bTraceSortKeys1[i]; }
#endif

COMPUTE(64, 1, 1)
{
    uint i, n;
    if (!tracePathQueuePlace(GROUP_ID, GROUP_INDEX, i, n))
        return;
#ifdef TRACE_SORT_KEYS
    uint p = uPathQueue.x == 0 ? bPathQueue0[i] : bPathQueue1[i];
    bTraceSortKeys0[i] = traceSortKey(p);
    bTraceSortValues0[i] = p;
#else
    uint k = traceSortKeyAt(i);
    bTraceSortedHits[i] = uTraceSortPair == 0 ? bTraceSortValues0[i] : bTraceSortValues1[i];
    if (k >= uint(uTraceSortCount))
        return;
    if (i == 0u || traceSortKeyAt(i - 1u) != k)
        bTraceSortRanges[4u * k] = i;
    if (i + 1u == n || traceSortKeyAt(i + 1u) != k)
        bTraceSortRanges[4u * k + 1u] = i + 1u;
#endif
}
#endif
