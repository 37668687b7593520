// Queues the paths that stand on a surface after the first hits (camera rays, the
// raster prepass's rays or the bake's hits), one thread a pixel: the queue the first
// bounce reads (tracePathQueue.h).
#include "data/shader/trace/tracePath.h"
#include "data/shader/trace/tracePathQueue.h"

COMPUTE(8, 8, 1)
{
    uint2 pixel = DISPATCH_THREAD_ID.xy;
    if (int(pixel.x) >= uTraceSize.x || int(pixel.y) >= uTraceSize.y)
        return;
    uint p = pixel.y * uint(uTraceSize.x) + pixel.x;
    if (bPathStates[2u * p].w >= 0.5 && asuint(bPathHits[2u * p].w) != 0xFFFFFFFFu)
        tracePathQueueAppend(p);
}
