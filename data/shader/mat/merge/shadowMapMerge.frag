// Shadow maps: the surface only decides coverage (transparency may discard); the target holds the distance from the light.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

#define MAT_MERGE_OUTPUTS 1

void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
    float d = length(m.position);
    o0 = float4(d, d * d, 0.0, m.alpha);
}
