// A quad over the whole target (6 vertices, no vertex layout): corner * uScaleBias.xy +
// uScaleBias.zw is the clip position, the corner the coverage texture's coordinate.
vec4 uScaleBias;

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vTexCoord)
END_PARAMS
{
    uint i = (uint)vertexId;
    uint k = (3672u >> (2u * i)) & 3u;
    vec2 corner = vec2((float)(k & 1u), (float)(k >> 1));
    vTexCoord = corner;
    OUT_POSITION = vec4(corner * uScaleBias.xy + uScaleBias.zw, 0.0, 1.0);
}
