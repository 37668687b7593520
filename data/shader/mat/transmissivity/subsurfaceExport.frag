#include "data/shader/mat/matCommon.h"

// Subsurface for the web export: viewers know no scattering; the surface is exported
// with its diffuse colour pulled toward the scatter colour where the mask lets light in,
// which is how a softly lit skin reads from afar.

#define MAT_HAS_TRANSMISSION_PARAMS 1

void matTransmission(inout MaterialState m, uint rec)
{
    SubsurfaceParams(m, rec);
    m.scatterDepth = SubsurfaceWord5;
    float3 tint = saturate(m.scatterColor);
    m.albedo = lerp(m.albedo, m.albedo * tint / max(max(tint.r, max(tint.g, tint.b)), 1e-3), SubsurfaceMask * 0.5);
}
