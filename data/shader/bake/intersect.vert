// A destination mesh laid out in UV space for the rays of the bake: (u, v) through the
// bake's layout to clip space; the surface point and the bake direction passed on.

vec4 uScaleBias;

BEGIN_PARAMS
    INPUT0(vec2, inUV)
    INPUT1(vec3, inPosition)
    INPUT2(vec3, inDirection)
    OUTPUT0(vec3, vPosition)
    OUTPUT1(vec3, vDirection)
END_PARAMS
{
    vPosition = inPosition;
    vDirection = inDirection;
    OUT_POSITION = vec4(inUV * uScaleBias.xy + uScaleBias.zw, 0.0, 1.0);
}
