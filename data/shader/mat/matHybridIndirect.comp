// Material compute entry of the hybrid renderer's bounces: the bounce and reflection
// rays stored what they met, one hit a pixel, in the bounce records; this program puts
// the material's surface over the hits on its own sub-mesh (or its shading group's) and
// adds the surface's emission to the path through its throughput (matTraceSurface.h).
// With TRACE_SORTED_HITS it runs over its group's range of the hits sorted by shading
// group (scene/raytracing/hybrid/hybridSortHits.comp), else over every pixel.
// Its textures are read at the hybrid's indirect level-of-detail bias: a bounce sees
// its maps blurred at the bias the options give, the first hits at theirs. A material
// built without this pass (no merge slot names it) leaves the records the bounce rays
// wrote from the sub-mesh's plain colour.
#ifdef MATERIAL_PASS_HYBRID_INDIRECT
#include "data/shader/mat/matTraceSurface.h"

COMPUTE(8, 8, 1)
{
#ifdef TRACE_SORTED_HITS
    matTraceSurfaceSorted(GROUP_ID, GROUP_INDEX);
#else
    matTraceSurfacePixel(DISPATCH_THREAD_ID.xy);
#endif
}
#else
COMPUTE(8, 8, 1)
{
}
#endif
