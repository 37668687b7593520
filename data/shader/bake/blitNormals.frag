// The bent-normal maps' iteration into the map: the low meshes drawn in UV space again
// (intersect.vert, at the iteration's layout, so each texel is the one the tiles
// traced) read the object-space direction the tiles wrote to bScratch (d * 0.5 + 0.5,
// one float4 a texel of the map, row by row; NaN where nothing was written, which
// keeps what the map holds). uTangentSpace 1 takes it into the drawn surface's tangent
// frame; then each component times uFlip, stored as n * 0.5 + 0.5. uDither adds a
// texel-hashed offset of up to half an 8-bit step.
#include "data/shader/bake/bakeLowFrame.h"

USE_BUFFER(float4, bScratch);
int uMapWidth;
int uTangentSpace;
vec3 uFlip;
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
    int2 texel = int2(IN_POSITION.xy);
    vec4 value = bScratch[uint(texel.y) * uint(uMapWidth) + uint(texel.x)];
    if (isnan(value.x))
        discard;
    vec3 bent = value.xyz * 2.0 - 1.0;
    if (uTangentSpace != 0) {
        gBakeLowNormal = vNormal;
        gBakeLowTangent = vTangent;
        gBakeLowBitangent = vBitangent;
        bent = bakeToLowTangentFrame(bent);
    }
    bent = normalize(bent) * uFlip;
    vec4 result = vec4(bent * 0.5 + 0.5, 1.0);
    if (uDither != 0) {
        uint2 p = uint2(IN_POSITION.xy);
        uint h = p.x * 0x8da6b343u ^ p.y * 0xd8163841u;
        h = (h ^ (h >> 15)) * 0x2c1b3c6du;
        result.rgb += ((float)(h & 0xFFFFu) / 65535.0 - 0.5) / 255.0;
    }
    OUT_COLOR0 = result;
}
