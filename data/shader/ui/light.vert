// A light's emitting shape (see lightShape.h).
#include "data/shader/ui/lightShape.h"

mat4 uModelViewMatrix;
mat4 uProjectionMatrix;
vec3 uSize;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT1(vec2, inSign)
END_PARAMS
{
    vec3 p = lightShapePosition(inPosition, inSign, uSize);
    OUT_POSITION = mul(uProjectionMatrix, mul(uModelViewMatrix, vec4(p, 1.0)));
}
