// Screen-space reflection trace: a ray from each glossy surface along its mirror direction,
// stepped through the prepass depth. Writes the hit pixel (as a fraction of the screen) and
// a mask of how much of the reflection the screen could supply.
#include "data/shader/scene/screenCommon.h"

USE_TEXTURE2D(tReflectivity);
float uFar;

BEGIN_PARAMS
    OUTPUT_COLOR0(vec4)
    OUTPUT_COLOR1(vec4)
END_PARAMS
{
    int2 p = int2(IN_POSITION.xy);
    float depth = screenDepth(p);
    float2 hit = float2(0.0, 0.0);
    float mask = 0.0;
    float4 reflectivity = tReflectivity.Load(int3(p, 0));
    if (screenHasSurface(depth) && dot(reflectivity.rgb, float3(1.0, 1.0, 1.0)) > 0.0) {
        float3 origin = screenViewPosition(IN_POSITION.xy, depth);
        float3 n = screenNormal(p);
        float3 v = uPerspective > 0.5 ? normalize(origin) : float3(0.0, 0.0, -1.0);
        float3 r = reflect(v, n);
        float jitter = uSampleFloat < 0.0 ? screenSample(p, 0u).x : frac(uSampleFloat / 8192.0 + screenSample(p, 1u).x);
        float stepLength = max(depth, 1e-3) * 0.03;
        [loop]
        for (int i = 0; i < 48; ++i) {
            float3 q = origin + r * (stepLength * (float(i) + 1.0 + jitter));
            if (-q.z <= 0.0)
                break;
            float2 pixel = screenPixelOf(q);
            if (any(pixel < 0.0) || any(pixel >= uScreenSize.xy))
                break;
            float sceneDepth = screenDepth(int2(pixel));
            if (screenHasSurface(sceneDepth) && -q.z > sceneDepth && -q.z - sceneDepth < stepLength * 2.0) {
                hit = pixel * uScreenSize.zw;
                float2 edge = min(pixel, uScreenSize.xy - pixel) * uScreenSize.zw;
                mask = saturate(min(edge.x, edge.y) * 10.0) * reflectivity.a;
                break;
            }
        }
    }
    OUT_COLOR0 = vec4(hit, 0.0, 1.0);
    OUT_COLOR1 = vec4(mask, mask, mask, mask);
}
