// One quad of six vertices (no vertex layout) over the rectangle uRect of the view:
// x, y, width, height as fractions of the view, y up from its bottom edge. vUV runs from
// (0, 0) at the rectangle's bottom left to (1, 1) at its top right.

vec4 uRect;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vUV)
END_PARAMS
{
    uint i = (uint)vertexId;
    // Two triangles: (0,0) (1,0) (0,1) and (1,0) (1,1) (0,1).
    float cx = (i == 1u || i == 3u || i == 4u) ? 1.0 : 0.0;
    float cy = (i == 2u || i == 4u || i == 5u) ? 1.0 : 0.0;
    vUV = vec2(cx, cy);
    vec2 p = uRect.xy + vec2(cx, cy) * uRect.zw;
    OUT_POSITION = vec4(p.x * 2.0 - 1.0, p.y * 2.0 - 1.0, 0.0, 1.0);
}
