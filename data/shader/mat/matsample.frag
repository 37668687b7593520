// Colour sampling: the value of texture-project channel LAYER_OUTPUT (Albedo without one)
// that the material gives at one point of a mesh triangle. The vertex stage (COLOR_SAMPLE)
// hands every pixel that point's interpolants, so the one-texel target holds it
// whatever its size.
#include "data/shader/mat/matTextureSpace.h"

#ifndef LAYER_OUTPUT
#define LAYER_OUTPUT 2
#endif
#include "data/shader/mat/matChannelValue.h"

// The channel's default, for channels the material has no value for.
float4 uSampleDefault;

BEGIN_PARAMS
    INPUT0(vec3, vPosition)
    INPUT1(vec3, vNormal)
    INPUT2(vec3, vTangent)
    INPUT3(vec3, vBitangent)
    INPUT4(vec4, vTexCoord)
    INPUT5(vec4, vColor)
    INPUT6(vec3, vObjectPosition)
    INPUT7(vec3, vObjectNormal)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    MaterialState m = matTextureSpaceState(vPosition, vNormal, vTangent, vBitangent, vTexCoord, vColor,
                                           vObjectPosition, vObjectNormal, IN_POSITION.xy);
    // The camera saw this side of the surface.
    m.frontFacing = true;
    float4 o0 = float4(0.0, 0.0, 0.0, 0.0);
    float4 o1 = float4(0.0, 0.0, 0.0, 0.0);
    matMergeMain(m, o0, o1);
    OUT_COLOR0 = matChannelValue(m, o0, o1, uSampleDefault);
}
