// Hybrid prepass G-buffer: normal and roughness, then the entry's motion vector (xy) with triangle index and barycentric y (zw).
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

#define MAT_MERGE_OUTPUTS 2

void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
    o0 = float4(matEncodeNormal(m.normal), m.roughness);
}
