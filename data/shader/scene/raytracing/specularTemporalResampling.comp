// The reflections' temporal reservoir resampling ("Specular Temporal"): the bounce
// light's program (giTemporalResampling.comp) with the reflection rays' samples and the
// GGX lobe's targets.
#define HYBRID_RESAMPLE_SPECULAR 1
#include "data/shader/scene/raytracing/giTemporalResampling.comp"
