// Material, object or group ID: one stable colour per index of the hit's material, its
// source object or the bake group (uGroupID).
#include "data/shader/bake/bakeHit.h"

int uGroupID;

vec4 bakeHitValue(BakeHit hit, vec3 lowPosition, vec3 direction)
{
#if defined(ID_BAKE_MATERIAL)
    uint index = hit.material;
#elif defined(ID_BAKE_OBJECT)
    uint index = hit.object;
#else
    uint index = (uint)uGroupID;
#endif
    return vec4(bakeIndexColor(index), 1.0);
}
