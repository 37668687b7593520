// Alpha mask: every texel whose ray met a source is opaque white; the others keep the
// background.
#include "data/shader/bake/bakeHit.h"

vec4 bakeHitValue(BakeHit hit, vec3 lowPosition, vec3 direction)
{
    return vec4(1.0, 1.0, 1.0, 1.0);
}
