// A light's emitting shape in the renderers' prepass: with PREPASS_MINIMAL depth alone,
// else also the view-space position and surface direction the prepass outputs need.
#include "data/shader/ui/lightShape.h"

mat4 uModelViewMatrix;
mat4 uProjectionMatrix;
vec3 uSize;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT1(vec2, inSign)
#ifndef PREPASS_MINIMAL
    OUTPUT0(vec3, vViewPosition)
    OUTPUT1(vec3, vViewNormal)
#endif
END_PARAMS
{
    vec3 p = lightShapePosition(inPosition, inSign, uSize);
    vec4 viewPosition = mul(uModelViewMatrix, vec4(p, 1.0));
#ifndef PREPASS_MINIMAL
    vViewPosition = viewPosition.xyz;
    vViewNormal = mul(uModelViewMatrix, vec4(lightShapeNormal(inPosition, uSize), 0.0)).xyz;
#endif
    OUT_POSITION = mul(uProjectionMatrix, viewPosition);
}
