// Texture export: albedo with coverage, then normal and roughness, in texture space.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

#define MAT_MERGE_OUTPUTS 2

void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
    o0 = float4(m.albedo, m.alpha);
    o1 = float4(matEncodeNormal(m.normal), m.roughness);
}
