// Half-resolution prepass of depth of field: the colour (bilinear, so a 2 x 2 average)
// and the signed circle of confusion of the pixel's depth in alpha. With DOF_ALPHA the
// colour's alpha is treated instead of its colour.

#include "dofCoc.h"

USE_TEXTURE2D(tInput);
USE_TEXTURE2D(tDepthInput);

vec4 uFocusParams;
vec2 uPixelSize;

BEGIN_PARAMS
    INPUT0(vec2, vTexCoord)
    OUTPUT_COLOR0(vec4)
END_PARAMS
{
    vec4 color = texture2DLod(tInput, vTexCoord, 0.0);
    int2 pixel = int2(vTexCoord / uPixelSize);
    float z = tDepthInput.Load(int3(pixel, 0)).r;
#ifdef DOF_ALPHA
    OUT_COLOR0 = vec4(color.aaa, dofCircleOfConfusion(z, uFocusParams));
#else
    OUT_COLOR0 = vec4(color.rgb, dofCircleOfConfusion(z, uFocusParams));
#endif
}
