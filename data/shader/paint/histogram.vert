// One triangle over the whole view (3 vertices, no vertex layout); vView runs from
// (0, 0) at the view's top left to (1, 1) at its bottom right.

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vView)
END_PARAMS
{
    uint i = (uint)vertexId;
    // Corners (0, 0), (0, 2), (2, 0) in view units: the same winding as the quads.
    vec2 corner = vec2(i == 2u ? 2.0 : 0.0, i == 1u ? 2.0 : 0.0);
    vView = corner;
    OUT_POSITION = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
