// The path tracer's camera rays through fog: traceCamera.comp with each ray's free
// flight through the fog media (traceFog.h) before its first surface.
#define TRACE_PATH_VOLUMETRIC 1
#include "data/shader/trace/traceCamera.comp"
