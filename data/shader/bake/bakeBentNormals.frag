// Bent normals, traced in compute tiles: the weighted mean direction of this
// iteration's unoccluded hemisphere rays (bHemisphereDirections about the hit's normal,
// each weighing uCosineScaleBias.x * cos + uCosineScaleBias.y) in object space, stored
// as d * 0.5 + 0.5. A texel whose rays are all blocked keeps the hit's normal. The
// tangent frame, the flips and the dither come in the blit (blitNormals.frag), which
// draws the low meshes and so has their frame at each texel. The trace code of the
// back end comes ahead of this file.
#include "data/shader/bake/bakeHit.h"

USE_RAWBUFFER(bHemisphereDirections);
vec2 uCosineScaleBias;
float uMaxDistance;
float uHemisphereOffset;
float uMinDistance;
int2 uRayRange;  // first ray, ray count

vec4 bakeHitValue(BakeHit hit, vec3 lowPosition, vec3 direction)
{
    vec3 n = hit.normal;
    vec3 t = abs(n.z) > 0.999 ? vec3(1.0, 0.0, 0.0) : normalize(cross(vec3(0.0, 0.0, 1.0), n));
    if (abs(n.z) > 0.999 && n.z < 0.0)
        t = vec3(-1.0, 0.0, 0.0);
    vec3 b = cross(n, t);
    vec3 origin = hit.position + n * uHemisphereOffset;
    vec3 sum = vec3(0.0, 0.0, 0.0);
    for (int i = 0; i < uRayRange.y; ++i) {
        uint k = (uint)((uRayRange.x + i) & 4095);
        vec3 d = asfloat(uint3(rawLoad(bHemisphereDirections, k * 4u), rawLoad(bHemisphereDirections, k * 4u + 1u),
                               rawLoad(bHemisphereDirections, k * 4u + 2u)));
        vec3 ray = t * d.x + b * d.y + n * d.z;
        float w = uCosineScaleBias.x * d.z + uCosineScaleBias.y;
        TraceSceneHit blocker;
        if (!traceScene(origin, ray, uMinDistance, uMaxDistance, blocker))
            sum += ray * w;
    }
    vec3 bent = dot(sum, sum) > 1e-20 ? normalize(sum) : n;
    return vec4(bent * 0.5 + 0.5, 1.0);
}
