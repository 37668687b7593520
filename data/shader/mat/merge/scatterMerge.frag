// Scatter pass: the diffuse light the surface receives, tinted by its scatter colour, for the subsurface blur.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

#define MAT_MERGE_OUTPUTS 1

void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
    matShadeAll(m);
    o0 = float4(m.diffuseLight * m.scatterColor, m.scatterDepth);
}
