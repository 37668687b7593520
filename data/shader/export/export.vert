// One triangle over the whole target (three vertices, no vertex layout); vPicture is
// the target position from 0 at its bottom left corner to 1 at its top right.

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vPicture)
END_PARAMS
{
    // (0, 0), (2, 0), (0, 2): the part beyond 1 is clipped away.
    vec2 p = vec2(float((vertexId << 1u) & 2u), float(vertexId & 2u));
    vPicture = p;
    OUT_POSITION = vec4(p * 2.0 - 1.0, 0.5, 1.0);
}
