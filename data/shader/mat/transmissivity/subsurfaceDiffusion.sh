#include "data/shader/mat/matCommon.h"

// Subsurface parameters for the traced diffusion profile: the record's colour already
// holds the per-channel radius in scene units.

#define MAT_HAS_TRANSMISSION_PARAMS 1

void matTransmission(inout MaterialState m, uint rec)
{
    SubsurfaceParams(m, rec);
    m.scatterDepth = max(max(m.scatterColor.r, m.scatterColor.g), m.scatterColor.b);
}
