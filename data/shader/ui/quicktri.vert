// Triangles in the drawer's space, through the raster matrix.
#include "quickdraw.h"

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT1(vec2, inTexCoord)
    INPUT2(vec4, inColor)
    INPUT3(vec4, inDualColor)
    OUTPUT0(vec2, vTexCoord)
    OUTPUT1(vec4, vColor)
END_PARAMS
{
    vec4 clip = quickClip(inPosition);
    OUT_POSITION = quickFromPixel(quickPixel(clip), clip);
    vTexCoord = inTexCoord;
    vColor = inColor;
}
