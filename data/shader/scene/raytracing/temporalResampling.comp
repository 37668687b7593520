// The direct light's temporal reservoir resampling ("Temporal" of "ReSTIR DI"): the
// light samples' program (hybrid/restirDirect.comp) at its temporal stage, named by the
// "TEMPORAL_RESAMPLE" define of its description.
#include "data/shader/scene/raytracing/hybrid/restirDirect.comp"
