// Position: the hit point; mode 0 maps the bounds box to 0..1 on each axis, mode 1
// maps the sphere around the bounds (centre 0.5, its radius 0.5 on every axis), mode 2
// writes it unmapped.
#include "data/shader/bake/bakeHit.h"

int uNormalizationMode;
vec3 uPositionMin;
vec3 uPositionMax;

vec4 bakeHitValue(BakeHit hit, vec3 lowPosition, vec3 direction)
{
    vec3 p = hit.position;
    if (uNormalizationMode == 0) {
        p = (p - uPositionMin) / (uPositionMax - uPositionMin);
    } else if (uNormalizationMode == 1) {
        vec3 centre = 0.5 * (uPositionMin + uPositionMax);
        float radius = 0.5 * length(uPositionMax - uPositionMin);
        p = (p - centre) / (2.0 * radius) + 0.5;
    }
    return vec4(p, 1.0);
}
