#include "data/shader/mat/matCommon.h"

// Subsurface parameters in the raster passes: the radius comes in millimetres and is
// turned into scene units by the pass's scale; the diffuse light of a masked share is
// replaced by the blurred scatter result in the light pass.

#define MAT_HAS_TRANSMISSION_PARAMS 1

void matTransmission(inout MaterialState m, uint rec)
{
    SubsurfaceParams(m, rec);
    m.scatterDepth = SubsurfaceWord5;
}
