// The maps read from the traced intersections: per covered texel the pass's subroutine
// (ahead of this program, defining bakeHitValue) turns the texel's hit into the map's
// value. Texels whose ray met no source keep what the map holds (its background at the
// first sample), as do texels whose value is not finite. uDither adds a texel-hashed offset of up to half an 8-bit step.
#include "data/shader/bake/bakeHit.h"
#include "data/shader/bake/bakeMatNormals.h"

int uDither;

BEGIN_PARAMS
    INPUT0(vec3, vPosition)
    INPUT1(vec3, vDirection)
    INPUT2(vec3, vNormal)
    INPUT3(vec3, vTangent)
    INPUT4(vec3, vBitangent)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    BakeHit hit;
    bool found = bakeReadHit(int2(IN_POSITION.xy), hit);
    // Maps of the shading normal (and its derivatives, for curvature) see the
    // materials' normal detail where the pass asks for it.
    hit.normal = bakeShadingNormal(int2(IN_POSITION.xy), hit.normal);
    gBakeHitPositionDx = ddx(hit.position);
    gBakeHitPositionDy = ddy(hit.position);
    gBakeHitNormalDx = ddx(hit.normal);
    gBakeHitNormalDy = ddy(hit.normal);
    if (!found)
        discard;
    float len = dot(vDirection, vDirection);
    vec3 direction = len > 0.0 ? vDirection * rsqrt(len) : vec3(0.0, 0.0, 1.0);
    gBakeLowNormal = vNormal;
    gBakeLowTangent = vTangent;
    gBakeLowBitangent = vBitangent;
    vec4 value = bakeHitValue(hit, vPosition, direction);
    // Settings that make a map's mapping non-finite (equal distances, flat bounds)
    // leave its texels as background.
    if (any(isnan(value)) || any(isinf(value)))
        discard;
    if (uDither != 0) {
        uint2 p = uint2(IN_POSITION.xy);
        uint h = p.x * 0x8da6b343u ^ p.y * 0xd8163841u;
        h = (h ^ (h >> 15)) * 0x2c1b3c6du;
        value.rgb += ((float)(h & 0xFFFFu) / 65535.0 - 0.5) / 255.0;
    }
    OUT_COLOR0 = value;
}
