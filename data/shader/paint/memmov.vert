// One quad (6 vertices, no vertex layout) covering the destination rectangle. Both
// rectangles are (x, y, width, height) in normalised units; the destination counts y
// from the target's first row, the source counts v upward from the last row, so
// (0, 1, 1, -1) is a whole texture copied row for row.

vec4 uDestRect;
vec4 uSourceRect;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    uint i = (uint)vertexId;
    // Corners 0 top left, 1 top right, 2 bottom left, 3 bottom right, taken as
    // 0, 2, 1 and 1, 2, 3 so both triangles face front (counter-clockwise).
    uint k = (3672u >> (2u * i)) & 3u;
    vec2 corner = vec2((float)(k & 1u), (float)(k >> 1));
    vec2 dest = uDestRect.xy + corner * uDestRect.zw;
    vec2 source = uSourceRect.xy + corner * uSourceRect.zw;
    vTexCoord = vec2(source.x, 1.0 - source.y);
    OUT_POSITION = vec4(dest.x * 2.0 - 1.0, 1.0 - dest.y * 2.0, 0.0, 1.0);
}
