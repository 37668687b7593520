// Thickness: this iteration's share of the hemisphere directions turned about the
// inward normal and traced from just below the hit (back faces count: the rays travel
// inside). The mean distance to the far side, times uThicknessScale, through the
// gamma curve 1 / uThicknessGamma; 0 when no ray meets anything. The trace code of the
// back end comes ahead of this file.
#include "data/shader/bake/bakeHit.h"

USE_RAWBUFFER(bHemisphereDirections);
float uMaxDistance;
float uHemisphereOffset;
float uMinDistance;
int2 uRayRange;  // first ray, ray count
float uThicknessScale;
float uThicknessGamma;

vec4 bakeHitValue(BakeHit hit, vec3 lowPosition, vec3 direction)
{
    vec3 n = -hit.normal;
    vec3 t = abs(n.z) > 0.999 ? vec3(sign(n.z), 0.0, 0.0) : normalize(cross(vec3(0.0, 0.0, 1.0), n));
    vec3 b = cross(n, t);
    vec3 origin = hit.position + n * uHemisphereOffset;
    float sum = 0.0, count = 0.0;
    for (int i = 0; i < uRayRange.y; ++i) {
        uint k = (uint)((uRayRange.x + i) & 4095);
        vec3 d = asfloat(uint3(rawLoad(bHemisphereDirections, k * 4u), rawLoad(bHemisphereDirections, k * 4u + 1u),
                               rawLoad(bHemisphereDirections, k * 4u + 2u)));
        TraceSceneHit far;
        if (traceScene(origin, t * d.x + b * d.y + n * d.z, uMinDistance, uMaxDistance, far)) {
            sum += far.t;
            count += 1.0;
        }
    }
    float thickness = count > 0.0 ? pow(saturate(sum / count * uThicknessScale), 1.0 / uThicknessGamma) : 0.0;
    return vec4(thickness, thickness, thickness, 1.0);
}
