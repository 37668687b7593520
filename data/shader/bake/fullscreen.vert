// One triangle covering the whole target, from the vertex index alone (3 vertices).

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    vec2 corner = vec2((float)((vertexId << 1) & 2), (float)(vertexId & 2));
    vTexCoord = corner;
    OUT_POSITION = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
