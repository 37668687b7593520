#include "data/shader/mat/matCommon.h"

// Subsurface parameters for volumetric scattering: the radius per channel as for the
// diffusion profile, the phase function's anisotropy in word 5 (the path tracer's
// record; other renderers leave it 0, isotropic).

#define MAT_HAS_TRANSMISSION_PARAMS 1

static float SubsurfaceAnisotropy;

void matTransmission(inout MaterialState m, uint rec)
{
    SubsurfaceParams(m, rec);
    m.scatterDepth = max(max(m.scatterColor.r, m.scatterColor.g), m.scatterColor.b);
    SubsurfaceAnisotropy = clamp(SubsurfaceWord5, -0.99, 0.99);
}
