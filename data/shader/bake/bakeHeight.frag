// Height: the signed distance along the bake direction from the low surface to the
// hit, mapped through uHeightScaleBias (inner distance to 0, outer to 1).
#include "data/shader/bake/bakeHit.h"

vec2 uHeightScaleBias;

vec4 bakeHitValue(BakeHit hit, vec3 lowPosition, vec3 direction)
{
    float d = dot(hit.position - lowPosition, direction);
    float h = d * uHeightScaleBias.x + uHeightScaleBias.y;
    return vec4(h, h, h, 1.0);
}
