#include "data/shader/mat/matCommon.h"

// Refraction's parameters for the hybrid renderer: rays continue through the surface
// but the distortion limit caps how far the hybrid's screen-space fallback may bend them.

#define MAT_HAS_TRANSMISSION_PARAMS 1

static float RefractionHybridBend;

void matTransmission(inout MaterialState m, uint rec)
{
    RefractionParams(m, rec);
    RefractionHybridBend = saturate(RefractionDistortion);
}
