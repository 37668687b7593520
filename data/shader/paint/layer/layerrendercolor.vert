// Two triangles per rectangle of "uQuads" (u, v, width, height in tile units, v from
// the tile's first row), placed through "uViewportScaleBias" (scale xy, bias zw).

vec4 uQuads[16];
vec4 uViewportScaleBias;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    uint i = (uint)vertexId;
    vec4 quad = uQuads[min(i / 6u, 15u)];
    // Corners 0 top left, 1 top right, 2 bottom left, 3 bottom right, taken as
    // 0, 2, 1 and 1, 2, 3 so both triangles face front.
    uint k = (3672u >> (2u * (i % 6u))) & 3u;
    vec2 corner = vec2((float)(k & 1u), (float)(k >> 1));
    vec2 uv = quad.xy + corner * quad.zw;
    vTexCoord = uv;
    vec2 p = uv * uViewportScaleBias.xy + uViewportScaleBias.zw;
    OUT_POSITION = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0);
}
