// Material compute entry of the hybrid renderer's first hits: the camera rays stored
// one hit a pixel in the frame's records (data/shader/trace/tracePath.h); this program
// puts the material's surface over the hits on its own sub-mesh (or, with
// TRACE_GROUP_HITS, on any sub-mesh of its shading group): maps and normal maps, the
// lighting views' terms, and the surface's emission into the pixel's light
// (matTraceSurface.h). The hybrid's light samples, reservoirs and bounces read those
// surface records. A material built without this pass (no merge slot names it) leaves
// the records the camera rays wrote from the sub-mesh's plain colour.
#ifdef MATERIAL_PASS_HYBRID_PRIMARYHIT
#include "data/shader/mat/matTraceSurface.h"

COMPUTE(8, 8, 1)
{
    matTraceSurfacePixel(DISPATCH_THREAD_ID.xy);
}
#else
COMPUTE(8, 8, 1)
{
}
#endif
