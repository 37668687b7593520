// A line segment as a quad of uLineWidth pixels (plus one pixel of soft edge), each of
// its six corners placed by its index.
#include "quickdraw.h"

float uLineWidth;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT1(vec2, inTexCoord)
    INPUT2(vec4, inColor)
    INPUT3(vec4, inDualColor)
    INPUT4(vec3, inOtherEnd)
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
    OUTPUT1(vec4, vColor)
    OUTPUT2(float, vEdge)
END_PARAMS
{
    uint corner = vertexId % 6u;
    vec4 clipA = quickClip(inPosition);
    vec4 clipB = quickClip(inOtherEnd);
    vec2 a = quickPixel(clipA);
    vec2 b = quickPixel(clipB);
    vec2 along = b - a;
    float len = length(along);
    along = len > 0.0001 ? along / len : vec2(1.0, 0.0);
    vec2 normal = vec2(-along.y, along.x);
    float half_ = uLineWidth * 0.5 + 0.5;
    float side = quickSide(corner);
    bool atB = quickAtB(corner);
    vec2 pixel = (atB ? b : a) + normal * side * half_;
    OUT_POSITION = quickFromPixel(pixel, atB ? clipB : clipA);
    vTexCoord = inTexCoord;
    vColor = inColor;
    vEdge = side * half_;
}
