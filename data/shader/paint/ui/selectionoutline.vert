// The selection outline's full-viewport quad: two triangles from the vertex index alone
// (6 vertices, no vertex layout). uMatrix and uOffset place it (identity and zero for the
// whole view), uScaleBias maps the corner to the mask's coordinates, and uFlip turns the
// mask's rows when it was rendered with the other orientation than this output.
mat4 uMatrix;
vec2 uOffset;
vec4 uScaleBias;
float uFlip;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vMaskUV)
END_PARAMS
{
    uint i = (uint)vertexId;
    // Corners 0 top left, 1 top right, 2 bottom left, 3 bottom right, taken as
    // 0, 2, 1 and 1, 2, 3 so both triangles face front (counter-clockwise).
    uint k = (3672u >> (2u * i)) & 3u;
    vec2 corner = vec2((float)(k & 1u), (float)(k >> 1));
    vec2 uv = corner * uScaleBias.xy + uScaleBias.zw;
    vMaskUV = vec2(uv.x, uFlip > 0.0 ? uv.y : 1.0 - uv.y);
    vec4 p = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
    OUT_POSITION = mul(uMatrix, p) + vec4(uOffset, 0.0, 0.0);
}
