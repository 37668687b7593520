// A stand-alone vertex stage for compiling a material's subroutines without a pass
// entry: a full-screen triangle with displacement applied when the material has it.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/matDeformRecord.h"

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec4, vTexCoord)
    OUTPUT1(vec3, vNormal)
END_PARAMS
{
    float2 p = float2(float((vertexId << 1) & 2), float(vertexId & 2));
    MaterialVertex v;
    v.position = float3(p * 2.0 - 1.0, 0.0);
    v.normal = float3(0.0, 0.0, 1.0);
    v.tangent = float3(1.0, 0.0, 0.0);
    v.bitangent = float3(0.0, 1.0, 0.0);
    v.texCoord = float4(p, p);
    v.color = float4(1.0, 1.0, 1.0, 1.0);
#ifdef MAT_HAS_DISPLACEMENT
    matDisplaceVertex(v, uMaterialRecord);
#endif
    vTexCoord = v.texCoord;
    vNormal = v.normal;
    OUT_POSITION = float4(v.position, 1.0);
}
