// Ray-traced prepass: normal and roughness, then the entry's triangle index and barycentric y (the tracer rebuilds the hit from them).
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

#define MAT_MERGE_OUTPUTS 2

void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
    o0 = float4(matEncodeNormal(m.normal), m.roughness);
    o1.xy = float2(m.alpha, length(m.position));
}
