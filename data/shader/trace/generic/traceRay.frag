// The software trace code for pixel-stage programs (and compute programs that take
// pixel-stage variants).
#include "data/shader/trace/generic/traceRayGeneric.h"
