// The software trace code for compute programs.
#include "data/shader/trace/generic/traceRayGeneric.h"
