#include "data/shader/mat/matCommon.h"

// Subsurface in the prepass: what the scatter pass needs of each pixel, the scatter
// colour weighted by the mask and the radius (millimetres), for the prepass to write
// beside its albedo (TransmissionIsDiffuse: the diffuse light of these pixels is
// replaced by the scattered light).

float4 matTransmissionPrepass(MaterialState m)
{
    return float4(saturate(m.scatterColor), m.scatterDepth);
}
