// A destination mesh laid out in UV space for the rays of the bake: (u, v) through the
// bake's layout to clip space; the surface point, the bake direction, the shading
// frame (normal, tangent, bitangent) and the UV passed on.

vec4 uScaleBias;

BEGIN_PARAMS
    INPUT0(vec2, inUV)
    INPUT1(vec3, inPosition)
    INPUT2(vec3, inDirection)
    INPUT3(vec3, inNormal)
    INPUT4(vec3, inTangent)
    INPUT5(vec3, inBitangent)
    OUTPUT0(vec3, vPosition)
    OUTPUT1(vec3, vDirection)
    OUTPUT2(vec3, vNormal)
    OUTPUT3(vec3, vTangent)
    OUTPUT4(vec3, vBitangent)
    OUTPUT5(vec2, vUV)
END_PARAMS
{
    vPosition = inPosition;
    vDirection = inDirection;
    vNormal = inNormal;
    vTangent = inTangent;
    vBitangent = inBitangent;
    vUV = inUV;
    OUT_POSITION = vec4(inUV * uScaleBias.xy + uScaleBias.zw, 0.0, 1.0);
}
