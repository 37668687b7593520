// Material compute entry of the ray-traced passes. The path tracer's primary and
// secondary hits take the material's surface at the hits it traced (matTraceSurface.h),
// over every pixel, with TRACE_QUEUED_HITS over the path tracer's queued live paths, or
// with TRACE_SORTED_HITS over the hits sorted by shading group; TRACE_GROUP_HITS shades
// every sub-mesh of a group of several in one dispatch. The primary hits found where the
// raster prepass saw them (MATERIAL_PASS_RT_PRIMARYHIT_RASTER) are shaded over every
// pixel. A material built without these passes (no merge slot names them) has no
// surface to put over the hits: its program does nothing, and the hits keep the plain
// records the rays wrote. (The one-camera-ray entry of matTraceEntry.h would write
// radiance into the first attachment, which here holds the hit records.)
#if defined(MATERIAL_PASS_RT_PRIMARYHIT) || defined(MATERIAL_PASS_RT_PRIMARYHIT_RASTER) || defined(MATERIAL_PASS_RT_SECONDARYHIT)
#include "data/shader/mat/matTraceSurface.h"

COMPUTE(8, 8, 1)
{
#if defined(TRACE_SORTED_HITS)
    matTraceSurfaceSorted(GROUP_ID, GROUP_INDEX);
#elif defined(TRACE_QUEUED_HITS)
    matTraceSurfaceQueued(GROUP_ID, GROUP_INDEX);
#else
    matTraceSurfacePixel(DISPATCH_THREAD_ID.xy);
#endif
}
#else
COMPUTE(8, 8, 1)
{
}
#endif
