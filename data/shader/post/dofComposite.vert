// A full-screen quad of two triangles made from the vertex index alone (no vertex
// buffer). Texture coordinates follow clip space: v = 0 at clip y = -1, the first row
// of a rendered target.

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    // Triangles (0, 1, 2) and (2, 1, 3) over the corners (-1, -1), (1, -1), (-1, 1), (1, 1).
    uint k = vertexId % 6u;
    uint corner = k < 3u ? k : (k == 3u ? 2u : (k == 4u ? 1u : 3u));
    vec2 p = vec2((corner & 1u) != 0u ? 1.0 : -1.0, (corner & 2u) != 0u ? 1.0 : -1.0);
    vTexCoord = p * 0.5 + 0.5;
    OUT_POSITION = vec4(p, 0.5, 1.0);
}
