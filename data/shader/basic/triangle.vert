// Coloured geometry: positions transformed by one matrix, colour per vertex.

mat4 uTransform;

BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT1(vec4, inColor)
    OUTPUT0(vec4, vColor)
END_PARAMS
{
    vColor = inColor;
    OUT_POSITION = mul(uTransform, vec4(inPosition, 1.0));
}
