// Normals: the source surface's interpolated vertex normal at the hit, in the low
// surface's tangent frame (uObjectSpace 0) or as it is in world or object space (1),
// each component times uFlip, stored as n * 0.5 + 0.5.
#include "data/shader/bake/bakeHit.h"

int uObjectSpace;
vec3 uFlip;

vec4 bakeHitValue(BakeHit hit, vec3 lowPosition, vec3 direction)
{
    vec3 n = hit.normal;
    if (uObjectSpace == 0) {
        vec3 N = normalize(gBakeLowNormal);
        // The interpolated frame, made orthonormal about the normal; a missing
        // tangent falls back to any perpendicular.
        vec3 T = gBakeLowTangent - N * dot(gBakeLowTangent, N);
        T = dot(T, T) > 1e-12 ? normalize(T) : normalize(abs(N.x) < 0.9 ? cross(N, vec3(1.0, 0.0, 0.0)) : cross(N, vec3(0.0, 1.0, 0.0)));
        vec3 B = cross(N, T);
        if (dot(B, gBakeLowBitangent) < 0.0)
            B = -B;
        n = vec3(dot(hit.normal, T), dot(hit.normal, B), dot(hit.normal, N));
    }
    n = normalize(n) * uFlip;
    return vec4(n * 0.5 + 0.5, 1.0);
}
