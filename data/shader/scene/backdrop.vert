// A screen-aligned quad of two triangles (6 vertices, no vertex layout) over uRect =
// (x0, x1, y0, y1) in normalised device coordinates. Images hold the bottom row of the
// picture first, so texture v = 0 is the picture's bottom edge.

vec4 uRect;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    // Corners (bit 0 right, bit 1 top) of triangles (0, 1, 2) and (2, 1, 3).
    int corner = vertexId < 3 ? vertexId : (vertexId == 4 ? 1 : (vertexId == 3 ? 2 : 3));
    vec2 c = vec2((float)(corner & 1), (float)((corner >> 1) & 1));
    vTexCoord = c;
    OUT_POSITION = vec4(lerp(uRect.x, uRect.y, c.x), lerp(uRect.z, uRect.w, c.y), 0.0, 1.0);
}
