// One triangle that covers the whole target, from the vertex index alone (3 vertices,
// no vertex layout). vUV runs 0..1 over the target with v = 0 at the bottom (clip y up).

BEGIN_PARAMS
    INPUT_VERTEXID(vertexId)
    OUTPUT0(vec2, vUV)
END_PARAMS
{
    uint i = (uint)vertexId;
    // (0, 0), (2, 0), (0, 2): counter-clockwise with clip y up.
    vec2 uv = vec2((float)((i << 1u) & 2u), (float)(i & 2u));
    vUV = uv;
    OUT_POSITION = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
