// The bounce light's spatial reservoir resampling ("GI Spatial", "GI Spatial 2" with
// "SPATIAL_RESAMPLE_2"): the neighbours' reservoirs reconnected to each first hit through
// visibility rays. A pass of the visibility rays' body, which holds the scene walk; the
// second iteration's programs are made for a trace mode ("CHECKERBOARD",
// "QUARTER_PIXEL").
#define HYBRID_VISIBILITY_PASS 1
#define HYBRID_SPATIAL_SPECULAR 0
#include "data/shader/trace/traceHybridShadow.comp"
