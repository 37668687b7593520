// A full-screen triangle from the renderer's vertex buffer (position, texture coordinate).
BEGIN_PARAMS
    INPUT0(vec3, inPosition)
    INPUT1(vec2, inTexCoord)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    vTexCoord = inTexCoord;
    OUT_POSITION = vec4(inPosition, 1.0);
}
