// Vertex colour: the source's interpolated vertex colour at the hit, its colour raised
// to uCurve (2.2 with the gamma curve on, else 1); the alpha goes to the map's alpha.
#include "data/shader/bake/bakeHit.h"

float uCurve;

vec4 bakeHitValue(BakeHit hit, vec3 lowPosition, vec3 direction)
{
    return vec4(pow(saturate(hit.color.rgb), vec3(uCurve, uCurve, uCurve)), saturate(hit.color.a));
}
