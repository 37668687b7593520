// A bake destination's mesh laid out over its UVs: each texel gets the surface point and
// cage direction the bake casts its ray for.
mat4 uModelMatrix;
mat4 uModelMatrixInvTrans;
vec4 uScaleBias;
float2 uUDIMTile;
// Set by the mesh buffer: the offset packed coordinates were stored from, or NaN.
float2 uTexCoordRange0;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT3(vec2, inTexCoord)
    INPUT6(vec4, inBakeDirection)
    OUTPUT0(vec3, vPosition)
    OUTPUT1(vec3, vDirection)
    OUTPUT2(vec2, vMaskUV)
END_PARAMS
{
    float2 uv = isnan(uTexCoordRange0.x) || isnan(uTexCoordRange0.y) ? inTexCoord : inTexCoord * 2.0 + uTexCoordRange0;
    vMaskUV = uv - uUDIMTile;
    float3 direction = (inBakeDirection.xyz * (1023.0 / 1022.0) - 0.5) * 2.0;
    vDirection = mul(uModelMatrixInvTrans, vec4(direction, 0.0)).xyz;
    vPosition = mul(uModelMatrix, vec4(inPosition, 1.0)).xyz;
    OUT_POSITION = vec4(vMaskUV * uScaleBias.xy + uScaleBias.zw, 0.0, 1.0);
}
