// Normals: the source surface's interpolated vertex normal at the hit, in the low
// surface's tangent frame (uObjectSpace 0) or as it is in world or object space (1),
// each component times uFlip, stored as n * 0.5 + 0.5.
#include "data/shader/bake/bakeHit.h"

int uObjectSpace;
vec3 uFlip;

vec4 bakeHitValue(BakeHit hit, vec3 lowPosition, vec3 direction)
{
    vec3 n = hit.normal;
    if (uObjectSpace == 0)
        n = bakeToLowTangentFrame(hit.normal);
    n = normalize(n) * uFlip;
    return vec4(n * 0.5 + 0.5, 1.0);
}
