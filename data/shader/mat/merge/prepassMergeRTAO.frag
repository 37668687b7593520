// Ray-traced occlusion prepass: the shading normal, the linear view depth the occlusion
// rays start from, and the vertex normal they are offset along.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

#define MAT_MERGE_OUTPUTS 3

void matMergeMainWide(inout MaterialState m, inout float4 o0, inout float4 o1, inout float4 o2, inout float4 o3,
                      inout float4 o4)
{
    matEvaluateSurface(m);
    o0 = float4(matEncodeNormal(m.normal), 1.0);
    o1 = float4(-m.position.z, 0.0, 0.0, 0.0);
    o2 = float4(matEncodeNormal(m.vertexNormal), 0.0);
}
