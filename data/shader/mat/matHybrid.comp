// Material compute entry for the hybrid renderer's primary hits: one camera ray per
// pixel, the material where it hits (see matTraceEntry.h).
#include "data/shader/mat/matTraceEntry.h"

COMPUTE(8, 8, 1)
{
    matTracePixel(DISPATCH_THREAD_ID.xy);
}
