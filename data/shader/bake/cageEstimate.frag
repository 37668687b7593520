// An estimated offset mask for a destination: how far its rays may reach before they
// would pass another part of the destination's own surface. From the texel's point along
// its ray direction (the bake direction blended to the face normal by the direction
// mask, as the trace does), the own surface is traced outwards over the outer offset and
// inwards over the inner one; where a part lies closer than an end of the range, the
// range is cut to half way to it (the other part's own rays take the rest). Written:
// r = the offset mask that gives that range (0.5 keeps it), g = 1 (covered).
#include "data/shader/mat/matTrace.h"

vec2 uTraceOffsetRange;
float uEpsilon;  // scene size x 1e-6
USE_TEXTURE2D(tTraceOffsetMask);
USE_TEXTURE2D(tTraceDirectionMask);
vec2 uMaskTileOrigin;

float cageEstimateReach(vec3 origin, vec3 dir, float range)
{
    if (range <= 0.0)
        return range;
    TraceSceneHit hit;
    // Starting a little off the surface keeps the texel's own and neighbouring
    // triangles from meeting the ray at its start.
    float start = uEpsilon * 1000.0;
    if (traceScene(origin, dir, start, range, hit))
        return 0.5 * hit.t;
    return range;
}

BEGIN_PARAMS
    INPUT0(vec3, vPosition)
    INPUT1(vec3, vDirection)
    INPUT2(vec3, vNormal)
    INPUT3(vec3, vTangent)
    INPUT4(vec3, vBitangent)
    INPUT5(vec2, vUV)
    OUTPUT_COLOR0(vec2)
END_PARAMS
{
    vec2 maskUV = vUV - uMaskTileOrigin;
    float directionWeight = saturate(texture2D(tTraceDirectionMask, maskUV).r);
    vec3 face = cross(ddx(vPosition), ddy(vPosition));
    float faceLen = dot(face, face);
    face = faceLen > 0.0 ? face * rsqrt(faceLen) : vec3(0.0, 0.0, 0.0);
    if (dot(face, vNormal) < 0.0)
        face = -face;
    float len = dot(vDirection, vDirection);
    vec3 dir = len > 0.0 ? vDirection * rsqrt(len) : face;
    if (directionWeight < 1.0 && faceLen > 0.0) {
        dir = lerp(face, dir, directionWeight);
        float blended = dot(dir, dir);
        dir = blended > 1e-12 ? dir * rsqrt(blended) : face;
    }
    float outer = max(uTraceOffsetRange.y, 0.0);
    float inner = max(-uTraceOffsetRange.x, 0.0);
    float scale = 1.0;
    if (dot(dir, dir) > 0.0) {
        if (outer > 0.0)
            scale = min(scale, cageEstimateReach(vPosition, dir, outer) / outer);
        if (inner > 0.0)
            scale = min(scale, cageEstimateReach(vPosition, -dir, inner) / inner);
    }
    OUT_COLOR0 = vec2(0.5 * scale, 1.0);
}
