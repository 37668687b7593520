// The reflections' spatial reservoir resampling ("Specular Spatial", "Specular Spatial 2"
// with "SPATIAL_RESAMPLE_2"): the bounce light's pass with the GGX lobe's targets, on
// glossy neighbours of a like roughness.
#define HYBRID_VISIBILITY_PASS 1
#define HYBRID_SPATIAL_SPECULAR 1
#include "data/shader/trace/traceHybridShadow.comp"
