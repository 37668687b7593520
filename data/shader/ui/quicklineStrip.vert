// A segment of a strip or loop: like quickline.vert, with the ends mitred along the
// neighbouring segments' directions so consecutive quads meet without gaps.
#include "quickdraw.h"

float uLineWidth;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT1(vec2, inTexCoord)
    INPUT2(vec4, inColor)
    INPUT3(vec4, inDualColor)
    INPUT4(vec3, inOtherEnd)
    INPUT5(vec3, inDirIn)
    INPUT6(vec3, inDirOut)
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
    bool atB = quickAtB(corner);
    // The neighbour's direction on screen, from a point one unit back (or on) along it.
    vec3 neighbour = atB ? inOtherEnd + inDirOut : inPosition - inDirIn;
    vec2 n = quickPixel(quickClip(neighbour));
    vec2 other = atB ? n - b : (atB ? b : a) - n;
    float otherLen = length(other);
    other = otherLen > 0.0001 ? other / otherLen : along;
    vec2 normal = vec2(-along.y, along.x);
    vec2 miter = normal + vec2(-other.y, other.x);
    float miterLen = length(miter);
    miter = miterLen > 0.0001 ? miter / miterLen : normal;
    // Sharp turns would spike: cap the mitre at twice the half width.
    float scale = 1.0 / max(dot(miter, normal), 0.5);
    float half_ = uLineWidth * 0.5 + 0.5;
    float side = quickSide(corner);
    vec2 pixel = (atB ? b : a) + miter * side * half_ * scale;
    OUT_POSITION = quickFromPixel(pixel, atB ? clipB : clipA);
    vTexCoord = inTexCoord;
    vColor = inColor;
    vEdge = side * half_;
}
