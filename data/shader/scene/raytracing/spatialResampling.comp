// The direct light's spatial reservoir resampling ("Spatial" of "ReSTIR DI"): the
// neighbours' reservoirs of this frame merged in, then the chosen light's shadow ray.
// A pass of the visibility rays' body, which holds the scene walk.
#define HYBRID_VISIBILITY_PASS 2
#include "data/shader/trace/traceHybridShadow.comp"
