// One bounce of the path tracer through fog: traceIndirect.comp, where a path at a
// scattering event in the fog goes on in a direction drawn from the phase function and
// every ray flies through the fog media (traceFog.h) before its next surface.
#define TRACE_PATH_VOLUMETRIC 1
#include "data/shader/trace/traceIndirect.comp"
