// The anisotropic lobe in the web-viewer export: the viewer's material takes a strength
// and a tangent-space direction instead of the lobe.
#include "data/shader/mat/reflection/aniso.h"

// Strength 0..1 in w, the direction in the tangent plane in xy (encoded 0..1).
float4 ReflectionAnisotropicExport(MaterialState m)
{
    float3 T = _p(sAnisoTangent);
    float2 d = float2(dot(T, m.tangent), dot(T, m.bitangent));
    return float4(d * 0.5 + 0.5, 0.0, saturate(1.0 - _p(sAnisoAspect) * _p(sAnisoAspect)));
}
