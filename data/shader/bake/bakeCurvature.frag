// Curvature: how the source normal turns across neighbouring texels, along the
// surface step between them (positive where the surface is convex), over a
// resolution-independent span (uKernelTexels texels), times uStrength; written as
// c x uCurvatureScaleBias.x + uCurvatureScaleBias.y, so a flat surface reads the bias.
#include "data/shader/bake/bakeHit.h"

vec2 uCurvatureScaleBias;
float uStrength;
float uKernelTexels;

float bakeCurvatureAlong(vec3 dn, vec3 dp)
{
    float len2 = dot(dp, dp);
    return len2 > 1e-20 ? dot(dn, dp) * rsqrt(len2) : 0.0;
}

vec4 bakeHitValue(BakeHit hit, vec3 lowPosition, vec3 direction)
{
    // The normal's turn per texel step, in the direction of the step.
    float c = 0.5 * (bakeCurvatureAlong(gBakeHitNormalDx, gBakeHitPositionDx) +
                     bakeCurvatureAlong(gBakeHitNormalDy, gBakeHitPositionDy));
    float v = saturate(c * uKernelTexels * uStrength * uCurvatureScaleBias.x + uCurvatureScaleBias.y);
    return vec4(v, v, v, 1.0);
}
