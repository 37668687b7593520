// The bounce light's spatial reservoir resampling ("GI Spatial", "GI Spatial 2" with
// "SPATIAL_RESAMPLE_2"): the neighbours' reservoirs reconnected to each first hit through
// visibility rays. A pass of the visibility rays' body, which holds the scene walk; the
// second iteration's programs are made for a trace mode ("CHECKERBOARD",
// "QUARTER_PIXEL"). With "HALF_RESOLUTION", below Full Quality, the same resampling over
// the half-resolution reservoirs (hybridGISpatialHalf.h).
#ifdef HALF_RESOLUTION
#include "data/shader/scene/raytracing/hybrid/hybridGISpatialHalf.h"
#else
#define HYBRID_VISIBILITY_PASS 1
#define HYBRID_SPATIAL_SPECULAR 0
#include "data/shader/trace/traceHybridShadow.comp"
#endif
