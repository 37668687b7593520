// Ray-traced occlusion prepass: the shading normal, the linear view depth the occlusion
// rays start from, and the vertex normal they are offset along. PrepassMotionVectors adds
// the temporal denoiser's motion: the pixels the surface moved since the previous frame's
// camera, without this sample's jitter, x to the right and y down the rows.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

#ifdef PrepassMotionVectors
#define MAT_MERGE_OUTPUTS 4
float4 uMotionJitter;
int2 uScreenSize;
#else
#define MAT_MERGE_OUTPUTS 3
#endif

void matMergeMainWide(inout MaterialState m, inout float4 o0, inout float4 o1, inout float4 o2, inout float4 o3,
                      inout float4 o4)
{
    matEvaluateSurface(m);
#ifdef PrepassMotionVectors
    // o1 arrives holding the clip-space motion; rows run against clip-space y.
    float2 ndc = o1.xy - uMotionJitter.xy;
    o3 = float4(ndc * float2(0.5, -0.5) * float2(uScreenSize), 0.0, 0.0);
#endif
    o0 = float4(matEncodeNormal(m.normal), 1.0);
    o1 = float4(-m.position.z, 0.0, 0.0, 0.0);
    o2 = float4(matEncodeNormal(m.vertexNormal), 0.0);
}
