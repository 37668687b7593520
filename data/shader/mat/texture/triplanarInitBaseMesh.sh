#include "data/shader/mat/matCommon.h"

// Triplanar projection from the undeformed base mesh: the object-space point and normal
// the entry interpolated, so the pattern sticks to the surface while it deforms.
void TextureTriplanarFrame(MaterialState m, out float3 position, out float3 normal)
{
    position = m.objectPosition;
    normal = m.objectNormal;
}

float3 TextureTriplanarFrameStep(float3 step) { return step; }
