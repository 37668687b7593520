// A full-screen triangle from the vertex index alone: no vertex buffer is bound.
BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    float2 p = float2(vertexId == 1u ? 3.0 : -1.0, vertexId == 2u ? 3.0 : -1.0);
    vTexCoord = p * 0.5 + 0.5;
    OUT_POSITION = vec4(p, 0.5, 1.0);
}
