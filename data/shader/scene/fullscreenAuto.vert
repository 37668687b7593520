// One triangle that covers the whole output, from the vertex index alone (draw 3
// vertices without a vertex layout). vTexCoord runs 0..1 across the output with v = 0
// at the bottom, like clip-space y.
BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    float2 p = float2(vertexId == 1u ? 3.0 : -1.0, vertexId == 2u ? 3.0 : -1.0);
    vTexCoord = p * 0.5 + 0.5;
    OUT_POSITION = vec4(p, 0.5, 1.0);
}
