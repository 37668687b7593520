#include "data/shader/mat/matCommon.h"

// Triplanar projection in the deform and paint passes: the point being deformed or
// painted, carried into the projector's frame by the pass's model transform.
float4x4 uTriplanarInverseView;

void TextureTriplanarFrame(MaterialState m, out float3 position, out float3 normal)
{
    position = mul(uTriplanarInverseView, float4(m.position, 1.0)).xyz;
    normal = normalize(mul(uTriplanarInverseView, float4(m.vertexNormal, 0.0)).xyz);
}

float3 TextureTriplanarFrameStep(float3 step) { return mul(uTriplanarInverseView, float4(step, 0.0)).xyz; }
