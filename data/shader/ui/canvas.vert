// One rectangle of the 2D canvas, built from its four corners (x, y, u, v) in the GUI
// rectangle's order (top-left, bottom-left, bottom-right, top-right) as the triangles
// (0, 1, 2) and (0, 2, 3): six vertices, no vertex layout. Positions are points.
mat4 uModel;
mat4 uViewProjection;
vec4 uCorners[4];

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    uint i = (uint)vertexId;
    uint k = i < 3u ? i : (i == 3u ? 0u : (i == 4u ? 2u : 3u));
    vec4 corner = uCorners[k];
    vTexCoord = corner.zw;
    OUT_POSITION = mul(uViewProjection, mul(uModel, vec4(corner.xy, 0.0, 1.0)));
}
