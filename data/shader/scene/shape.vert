// Positions only: shapes are drawn in one flat colour.

mat4 uModelViewProjectionMatrix;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
END_PARAMS
{
    OUT_POSITION = mul(uModelViewProjectionMatrix, vec4(inPosition, 1.0));
}
