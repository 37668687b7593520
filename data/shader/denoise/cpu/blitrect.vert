// A rectangle of the output (six vertices, no vertex layout): uRect is its corner and
// size over the output's size, rows counted from the top as the textures store them.
// vTexCoord runs 0..1 across it, v = 0 at its top row.
float4 uRect;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    // Two triangles counter-clockwise on the screen (culling keeps them): (0, 0) (1, 1)
    // (1, 0) and (0, 0) (0, 1) (1, 1), rows going down.
    uint k = vertexId % 6u;
    float2 c = float2(k == 1u || k == 2u || k == 5u ? 1.0 : 0.0, k == 1u || k == 4u || k == 5u ? 1.0 : 0.0);
    vTexCoord = c;
    float2 p = uRect.xy + c * uRect.zw;
    // Clip-space y runs up the output.
    OUT_POSITION = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.5, 1.0);
}
