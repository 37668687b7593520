// Velocity pass: the entry's screen-space motion (this frame's clip position minus the
// previous frame's) without the sample jitter, scaled and biased into the displayed range
// by the renderer's velocity settings.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/merge/mergeCommon.h"

#define MAT_MERGE_OUTPUTS 1

float4 uMotionJitter;
int uVelocitySpace;             // 0 screen (the scale holds the target size), 1 view
float2 uVelocityRange;          // clamp of the scaled motion
float3 uVelocityScaleBias;      // x and y scales, then the bias

void matMergeMain(inout MaterialState m, inout float4 o0, inout float4 o1)
{
    matEvaluateSurface(m);
    float2 motion = o1.xy - uMotionJitter.xy;
    float2 v = clamp(motion * uVelocityScaleBias.xy + uVelocityScaleBias.z, uVelocityRange.x, uVelocityRange.y);
    // The third channel carries the background's value, so that still surfaces and the
    // empty background read alike.
    float blue = uVelocitySpace != 0 ? uVelocityScaleBias.z : 0.0;
    o0 = float4(v, blue, m.alpha);
}
