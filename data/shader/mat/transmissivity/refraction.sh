#include "data/shader/mat/matCommon.h"

// Refraction's parameters for the path tracer: the record as it is; rays carry the
// refracted direction, so nothing of the screen is involved.

#define MAT_HAS_TRANSMISSION_PARAMS 1

void matTransmission(inout MaterialState m, uint rec)
{
    RefractionParams(m, rec);
}
