// Ambient occlusion: this iteration's share of the hemisphere directions
// (bHemisphereDirections, uniform in solid angle about +z) turned about the hit's
// normal and traced from just above the hit. Each ray weighs
// uCosineScaleBias.x * cos + uCosineScaleBias.y; the value is the weighted share of
// rays that meet nothing between uMinDistance and uMaxDistance. A source material with
// rounded edges lifts the rays by uBevelOffsetScale of its bevel width (bSrcMatInfo, one
// float a material): the rounding would otherwise darken the creases it smooths. With
// uFloorOcclusion above 0 a floor lies below the model (the plane y = uFloorHeight,
// facing up, the bottom of the bake's bounds): a ray that meets nothing but reaches it
// within the search distance counts that much as blocked. The trace code of the back
// end comes ahead of this file.
#include "data/shader/bake/bakeHit.h"

USE_RAWBUFFER(bHemisphereDirections);
vec2 uCosineScaleBias;
float uMaxDistance;
float uHemisphereOffset;
float uMinDistance;
int2 uRayRange;  // first ray, ray count
USE_RAWBUFFER(bSrcMatInfo);
float uBevelOffsetScale;
float uFloorOcclusion;
float uFloorHeight;

vec4 bakeHitValue(BakeHit hit, vec3 lowPosition, vec3 direction)
{
    vec3 n = hit.normal;
    vec3 t = abs(n.z) > 0.999 ? vec3(1.0, 0.0, 0.0) : normalize(cross(vec3(0.0, 0.0, 1.0), n));
    if (abs(n.z) > 0.999 && n.z < 0.0)
        t = vec3(-1.0, 0.0, 0.0);
    vec3 b = cross(n, t);
    float bevel = asfloat(rawLoad(bSrcMatInfo, hit.material));
    vec3 origin = hit.position + n * (uHemisphereOffset + uBevelOffsetScale * max(bevel, 0.0));
    float open = 0.0, total = 0.0;
    for (int i = 0; i < uRayRange.y; ++i) {
        uint k = (uint)((uRayRange.x + i) & 4095);
        vec3 d = asfloat(uint3(rawLoad(bHemisphereDirections, k * 4u), rawLoad(bHemisphereDirections, k * 4u + 1u),
                               rawLoad(bHemisphereDirections, k * 4u + 2u)));
        vec3 ray = t * d.x + b * d.y + n * d.z;
        float w = uCosineScaleBias.x * d.z + uCosineScaleBias.y;
        TraceSceneHit blocker;
        bool blocked = traceScene(origin, ray, uMinDistance, uMaxDistance, blocker);
        float closed = blocked ? 1.0 : 0.0;
        if (!blocked && uFloorOcclusion > 0.0 && ray.y < 0.0 && origin.y > uFloorHeight) {
            float along = (uFloorHeight - origin.y) / ray.y;
            if (along >= uMinDistance && along <= uMaxDistance)
                closed = uFloorOcclusion;
        }
        open += (1.0 - closed) * w;
        total += w;
    }
    float ao = total > 0.0 ? open / total : 1.0;
    return vec4(ao, ao, ao, 1.0);
}
