// Sorts the live hits of the path tracer by the sub-mesh they landed on (a counting
// sort), so that each sub-mesh's material program runs over its own hits only instead
// of over every pixel. Four steps, by define:
//   TRACE_SORT_CLEAR    one thread a sub-mesh: its count goes to 0;
//   TRACE_SORT_COUNT    one thread a queued live path (tracePathQueue.h): its hit
//                       counts for its sub-mesh;
//   TRACE_SORT_RANGES   one thread: each sub-mesh's first place in the sorted list (the
//                       counts before it), its write cursor and its dispatch arguments
//                       (64 hits a group, in rows past 65,535 groups);
//   TRACE_SORT_SCATTER  one thread a queued live path: its pixel goes to the next place
//                       of its sub-mesh's range.
// bTraceSortRanges holds four words a sub-mesh: first place, count, cursor, unused.
// Within a sub-mesh's range the order is the device's: shading a hit does not depend on
// it.
USE_LOADSTORE_BUFFER(float4, bPathHits, 0);
USE_LOADSTORE_BUFFER(float4, bPathStates, 1);
USE_LOADSTORE_BUFFER(uint, bTraceSortedHits, 9);
USE_LOADSTORE_BUFFER(uint, bTraceSortRanges, 10);
USE_LOADSTORE_BUFFER(uint, bTraceSortArguments, 11);

int4 uTraceSize;     // width, height
int uTraceSortCount; // sub-meshes

// The sub-mesh of pixel p's live hit, or uTraceSortCount for none.
uint traceSortKey(uint p)
{
    float4 state = bPathStates[2u * p];
    uint g = asuint(bPathHits[2u * p].w);
    return state.w >= 0.5 && g < uint(uTraceSortCount) ? g : uint(uTraceSortCount);
}

#if defined(TRACE_SORT_CLEAR) || defined(TRACE_SORT_RANGES)
COMPUTE(64, 1, 1)
{
    uint g = DISPATCH_THREAD_ID.x;
#ifdef TRACE_SORT_CLEAR
    if (g < uint(uTraceSortCount))
        bTraceSortRanges[4u * g + 1u] = 0u;
#else
    if (g != 0u)
        return;
    uint first = 0u;
    for (uint k = 0u; k < uint(uTraceSortCount); ++k) {
        uint count = bTraceSortRanges[4u * k + 1u];
        bTraceSortRanges[4u * k] = first;
        bTraceSortRanges[4u * k + 2u] = first;
        // A dimension holds at most 65,535 groups (a 2048 x 2048 view on one sub-mesh
        // needs 65,536): beyond that the groups go into rows, and the shading rebuilds
        // its index from both.
        uint groups = (count + 63u) / 64u;
        uint rows = max((groups + 65534u) / 65535u, 1u);
        bTraceSortArguments[3u * k] = (groups + rows - 1u) / rows;
        bTraceSortArguments[3u * k + 1u] = rows;
        bTraceSortArguments[3u * k + 2u] = 1u;
        first += count;
    }
#endif
}
#else
#include "data/shader/trace/tracePathQueue.h"

COMPUTE(64, 1, 1)
{
    uint p;
    if (!tracePathQueueEntry(GROUP_ID, GROUP_INDEX, p))
        return;
    uint g = traceSortKey(p);
    if (g >= uint(uTraceSortCount))
        return;
    uint slot;
#ifdef TRACE_SORT_COUNT
    InterlockedAdd(bTraceSortRanges[4u * g + 1u], 1u, slot);
#else
    InterlockedAdd(bTraceSortRanges[4u * g + 2u], 1u, slot);
    bTraceSortedHits[slot] = p;
#endif
}
#endif
