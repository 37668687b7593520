// Material compute entry for the path tracer's primary and secondary hits: one camera
// ray per pixel, the material where it hits (see matTraceEntry.h).
#include "data/shader/mat/matTraceEntry.h"

COMPUTE(8, 8, 1)
{
    matTracePixel(DISPATCH_THREAD_ID.xy);
}
