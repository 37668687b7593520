// Hybrid prepass G-buffer, three targets: the normal and roughness; the clip-space
// motion since the previous frame without the two frames' jitter (xy) with the
// triangle index and barycentric y (zw); and which sub-mesh the pixel sees (x: its
// geometry index in the scene structure + 1, so the cleared 0 means none; exact as a
// float up to 2^24 sub-meshes).
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

#define MAT_MERGE_OUTPUTS 3

float4 uMotionJitter;   // this frame's clip-space jitter (xy) and the previous frame's (zw)
int2 uDrawRenderable;   // the sub-mesh's geometry index and its parameter offset

void matMergeMainWide(inout MaterialState m, inout float4 o0, inout float4 o1, inout float4 o2, inout float4 o3,
                      inout float4 o4)
{
    matEvaluateSurface(m);
    o0 = float4(matEncodeNormal(m.normal), m.roughness);
    // o1 arrives holding the motion, the triangle and the barycentric y.
    o1.xy = o1.xy - (uMotionJitter.xy - uMotionJitter.zw);
    o2 = float4(float(uDrawRenderable.x + 1), 0.0, 0.0, 1.0);
}
