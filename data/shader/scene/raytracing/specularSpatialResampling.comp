// The reflections' spatial reservoir resampling ("Specular Spatial", "Specular Spatial 2"
// with "SPATIAL_RESAMPLE_2"): the bounce light's pass with the GGX lobe's targets, on
// glossy neighbours of a like roughness. With "HALF_RESOLUTION", below Full Quality, the
// same over the half-resolution reflection reservoirs (hybridGISpatialHalf.h).
#ifdef HALF_RESOLUTION
#define HYBRID_RESAMPLE_SPECULAR 1
#include "data/shader/scene/raytracing/hybrid/hybridGISpatialHalf.h"
#else
#define HYBRID_VISIBILITY_PASS 1
#define HYBRID_SPATIAL_SPECULAR 1
#include "data/shader/trace/traceHybridShadow.comp"
#endif
