// A point as a square of uPointSize pixels centred on it; the six copies of the point
// take the corners by their index. Sprites map the texture over the square.
#include "quickdraw.h"

float uPointSize;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT1(vec2, inTexCoord)
    INPUT2(vec4, inColor)
    INPUT3(vec4, inDualColor)
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vCorner)
    OUTPUT1(vec4, vColor)
END_PARAMS
{
    uint corner = vertexId % 6u;
    // (0, 1, 2) and (3, 4, 5): lower-left, lower-right, upper-right; lower-left, upper-right, upper-left.
    vec2 unit = vec2(-1.0, -1.0);
    if (corner == 1u)
        unit = vec2(1.0, -1.0);
    else if (corner == 2u || corner == 4u)
        unit = vec2(1.0, 1.0);
    else if (corner == 5u)
        unit = vec2(-1.0, 1.0);
    vec4 clip = quickClip(inPosition);
    vec2 pixel = quickPixel(clip) + unit * (uPointSize * 0.5);
    OUT_POSITION = quickFromPixel(pixel, clip);
    vCorner = unit;
    vColor = inColor;
}
