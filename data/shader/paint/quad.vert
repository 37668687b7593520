// A full-target quad of two triangles from the vertex index alone (6 vertices, no
// vertex layout; FULL_SCREEN_TRIANGLE: one triangle of 3): the pixel stages work from
// IN_POSITION.

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vCorner)
END_PARAMS
{
    uint i = (uint)vertexId;
#ifdef FULL_SCREEN_TRIANGLE
    // One triangle of 3 vertices over the whole target, corners (0, 0), (0, 2) and (2, 0)
    // (counter-clockwise, as the quad's): vCorner runs 0 to 1 over the target.
    vec2 corner = vec2((float)((i >> 1) * 2u), (float)((i & 1u) * 2u));
#else
    // Corners 0 top left, 1 top right, 2 bottom left, 3 bottom right, taken as
    // 0, 2, 1 and 1, 2, 3 so both triangles face front (counter-clockwise).
    uint k = (3672u >> (2u * i)) & 3u;
    vec2 corner = vec2((float)(k & 1u), (float)(k >> 1));
#endif
    vCorner = corner;
    OUT_POSITION = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
