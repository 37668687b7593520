// Paint fill and colour sampling: albedo with coverage, then roughness, reflectance, occlusion and emission strength.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

#define MAT_MERGE_OUTPUTS 2

void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
    o0 = float4(m.albedo, m.alpha);
    o1 = float4(m.roughness, dot(m.specular, float3(0.2126, 0.7152, 0.0722)), m.occlusion,
                dot(m.emissive, float3(0.2126, 0.7152, 0.0722)));
}
