// Two triangles over the whole target (six vertices, no vertex layout); vPicture is the
// target position from 0 at its bottom left corner to 1 at its top right.

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vPicture)
END_PARAMS
{
    // Corners 0 1 2 and 2 1 3 of the square (0, 0), (1, 0), (0, 1), (1, 1).
    uint corner = vertexId < 3u ? vertexId : (vertexId == 3u ? 2u : (vertexId == 4u ? 1u : 3u));
    vec2 p = vec2(float(corner & 1u), float((corner >> 1u) & 1u));
    vPicture = p;
    OUT_POSITION = vec4(p * 2.0 - 1.0, 0.5, 1.0);
}
