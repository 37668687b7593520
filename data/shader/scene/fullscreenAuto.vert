// One triangle that covers the whole output, from the vertex index alone (draw 3
// vertices without a vertex layout). vTexCoord runs 0..1 across the output with v = 0
// at the bottom, like clip-space y.

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    vec2 corner = vec2((float)((vertexId << 1) & 2), (float)(vertexId & 2));
    vTexCoord = corner;
    OUT_POSITION = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
